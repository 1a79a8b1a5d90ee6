#include "core/model/io_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace ramifex::model {
namespace {

TEST(IoError, KindWordsByErrno) {
  struct Case {
    int code;
    const char* word;
  };
  const Case cases[] = {
      {ENOENT, "entity not found"},
      {EACCES, "permission denied"},
      {EPERM, "permission denied"},
      {ETXTBSY, "executable file busy"},
      {E2BIG, "argument list too long"},
      {ELOOP, "filesystem loop or indirection limit (e.g. symlink loop)"},
      {ENAMETOOLONG, "invalid filename"},
      {ENOSPC, "no storage space"},
      {ECHILD, "other error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const IoError error = IoError::from_errno(c.code);
    EXPECT_EQ(io_error_kind_text(error.kind), c.word);
    EXPECT_EQ(error.os_code, c.code);
  }
}

}  // namespace
}  // namespace ramifex::model
