#pragma once
// Text identifiers of the canvas records: a kind letter, "_" and twelve characters drawn
// from a fixed alphabet of 36. Drawing uses the operating system's strong random source.
#include <string>
#include <string_view>

namespace ramifex::model {

inline constexpr std::string_view ID_ALPHABET = "abcdefghijklmnopqrstuvwxyz0123456789";
inline constexpr std::size_t ID_LENGTH = 14;

// The kind letters of the records that carry an identifier.
inline constexpr char THREAD_PREFIX = 't';
inline constexpr char MESSAGE_PREFIX = 'm';
inline constexpr char BLOCK_PREFIX = 'b';
inline constexpr char SHELF_ITEM_PREFIX = 's';
inline constexpr char COMMENT_PREFIX = 'c';
inline constexpr char MERGE_PREFIX = 'g';
inline constexpr char COMPARE_GROUP_PREFIX = 'k';

// A fresh identifier of the given kind; safe on any thread, never fails.
std::string new_id(char prefix);

// True when `text` is exactly an identifier of the given kind, judged byte by byte.
bool is_valid_id(std::string_view text, char prefix);

}  // namespace ramifex::model
