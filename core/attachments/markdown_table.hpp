#pragma once
// Pipe tables in markdown, shared by the document readers that find tables.
#include <cstddef>
#include <string>
#include <vector>

namespace ramifex::attachments {

using TableRow = std::vector<std::string>;

// The first row, a "| --- |" line per column, then the other rows; no final line feed.
// The column count is the longest row's (at least 1); short rows are padded.
std::string render_markdown_table(const std::vector<TableRow>& rows);

// "| a | b |": the cells padded with empty ones up to the column count.
std::string render_markdown_row(std::size_t column_count, const TableRow& cells);

}  // namespace ramifex::attachments
