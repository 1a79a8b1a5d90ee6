#pragma once
// Reading a whole file as bytes or as strict UTF-8 text, with the file system's error.
#include <expected>
#include <filesystem>
#include <string>

#include "core/model/io_error.hpp"

namespace ramifex::store {

// The text of an error for bytes that are not UTF-8.
inline constexpr std::string_view INVALID_UTF8_TEXT = "stream did not contain valid UTF-8";

enum class FollowLinks { Yes, No };

std::expected<std::string, model::IoError> read_file_bytes(const std::filesystem::path& path,
                                                           FollowLinks follow = FollowLinks::Yes);

// As read_file_bytes, but bytes that are not valid UTF-8 are an error of kind invalid data.
std::expected<std::string, model::IoError> read_text_file(const std::filesystem::path& path,
                                                          FollowLinks follow = FollowLinks::Yes);

}  // namespace ramifex::store
