/*
 * Builds a pipe table by finding the widest row first and then rendering each row to that width.
 */
#include "core/attachments/markdown_table.hpp"

#include <algorithm>

namespace ramifex::attachments {

std::string render_markdown_row(std::size_t column_count, const TableRow& cells) {
  std::string line = "| ";
  for (std::size_t i = 0; i < column_count; ++i) {
    if (i > 0) line += " | ";
    if (i < cells.size()) line += cells[i];
  }
  line += " |";
  return line;
}

std::string render_markdown_table(const std::vector<TableRow>& rows) {
  // Starting at 1 gives even an empty list a header and a separator line.
  std::size_t columns = 1;
  for (const TableRow& row : rows) columns = std::max(columns, row.size());
  // With rows {a} and {b, c} the width is 2 and the header becomes "| a |  |".
  std::string out = render_markdown_row(columns, rows.empty() ? TableRow{} : rows.front());
  out += "\n|";
  for (std::size_t i = 0; i < columns; ++i) out += " --- |";
  for (std::size_t i = 1; i < rows.size(); ++i) {
    out += '\n';
    out += render_markdown_row(columns, rows[i]);
  }
  return out;
}

}  // namespace ramifex::attachments
