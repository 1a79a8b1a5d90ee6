#include "core/store/canvas_view_json.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace ramifex::store {
namespace {

constexpr std::string_view kEmptyNotes =
    R"({"comments":[],"marks":[],"merges":[],"deliveries":{},"inherited":[]})";

std::string encode(const model::CanvasView& view) {
  std::string text;
  serialize_canvas_view(view, text);
  return text;
}

template <class Record, class Write>
std::string compact(const Record& record, Write write) {
  std::string text;
  json::StreamWriter out(text, json::StreamWriter::Style::Compact);
  write(out, record);
  return text;
}

model::Thread root_thread() {
  model::Thread thread;
  thread.id = "t_aaaaaaaaaaaa";
  thread.name = "Plan";
  thread.model = "anthropic:claude";
  thread.created = text::Instant{1772357400, 0};
  return thread;
}

TEST(CanvasViewJson, AnEmptyCanvas) {
  model::CanvasView view;
  view.name = "Ideas";
  view.data.manifest.name = "Stored name";
  view.revision = 1;
  EXPECT_EQ(encode(view),
            R"({"name":"Ideas","data":{"manifest":{"format":2,"name":"Stored name","threadOrder":[],"ui":{}},)"
            R"("threads":{},"shelf":[],"attachments":[]},"busy":[],"revision":1,"imports":[],)"
            R"("missing":[],"contextChars":{}})");
}

TEST(CanvasViewJson, ARootThreadWithoutUsage) {
  EXPECT_EQ(compact(root_thread(), write_thread),
            R"({"id":"t_aaaaaaaaaaaa","name":"Plan","description":"","model":"anthropic:claude",)"
            R"("parent":null,"createdAt":"2026-03-01T09:30:00Z","messages":[],"notes":)" +
                std::string(kEmptyNotes) + R"(,"usage":null,"namedByUser":false})");
}

TEST(CanvasViewJson, ABranchWithMessagesUsageAndName) {
  model::Thread thread = root_thread();
  thread.parent = model::Anchor{"t_bbbbbbbbbbbb", "b_bbbbbbbbbbbb"};
  thread.named_by_user = true;
  thread.usage = model::TokenUsage{10, 20, 1.0};
  thread.messages.push_back(model::Message{
      "m_aaaaaaaaaaaa", model::MessageRole::Assistant, text::Instant{1772357400, 120'000'000},
      {model::Block{"b_aaaaaaaaaaaa", "line\n\"quoted\" \U0001F600", 3}}});
  EXPECT_EQ(compact(thread, write_thread),
            R"({"id":"t_aaaaaaaaaaaa","name":"Plan","description":"","model":"anthropic:claude",)"
            R"("parent":{"threadId":"t_bbbbbbbbbbbb","blockId":"b_bbbbbbbbbbbb"},)"
            R"("createdAt":"2026-03-01T09:30:00Z","messages":[{"id":"m_aaaaaaaaaaaa","role":"assistant",)"
            R"("createdAt":"2026-03-01T09:30:00.120Z","blocks":[{"id":"b_aaaaaaaaaaaa",)"
            "\"md\":\"line\\n\\\"quoted\\\" \U0001F600\",\"depth\":3}]}],\"notes\":" +
                std::string(kEmptyNotes) +
                R"(,"usage":{"inputTokens":10,"outputTokens":20,"costUsd":1.0},"namedByUser":true})");
}

TEST(CanvasViewJson, CostsAndTimes) {
  struct Case {
    std::optional<double> cost;
    std::string written;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {std::nan(""), "null"},
      {1.0, "1.0"},
      {0.0042, "0.0042"},
  };
  for (const Case& c : cases) {
    model::Thread thread = root_thread();
    thread.usage = model::TokenUsage{1, 2, c.cost};
    EXPECT_NE(compact(thread, write_thread)
                  .find(R"("usage":{"inputTokens":1,"outputTokens":2,"costUsd":)" + c.written + "}"),
              std::string::npos)
        << c.written;
  }
  const std::vector<std::pair<std::uint32_t, std::string>> times = {
      {0, "2026-03-01T09:30:00Z"},
      {120'000'000, "2026-03-01T09:30:00.120Z"},
      {1'000, "2026-03-01T09:30:00.000001Z"},
      {1, "2026-03-01T09:30:00.000000001Z"},
  };
  for (const auto& [nanos, written] : times) {
    model::Thread thread = root_thread();
    thread.created.nanos = nanos;
    EXPECT_NE(compact(thread, write_thread).find("\"createdAt\":\"" + written + "\""),
              std::string::npos)
        << written;
  }
}

TEST(CanvasViewJson, WindowsShelfAttachmentsAndImports) {
  model::CanvasView view;
  view.name = "n";
  model::ThreadUi plain;
  plain.color = "#2f80ed";
  model::ThreadUi framed = plain;
  framed.group = "k_aaaaaaaaaaaa";
  framed.x = -1;
  framed.h = 2;
  view.data.manifest.thread_order = {"t_bbbbbbbbbbbb", "t_aaaaaaaaaaaa"};
  view.data.manifest.ui = {{"t_bbbbbbbbbbbb", plain}, {"t_aaaaaaaaaaaa", framed}};
  view.data.shelf.push_back(model::ShelfItem{"s_aaaaaaaaaaaa", model::ShelfKind::File, std::nullopt,
                                             "a-1111111111111111", "", text::Instant{1772357400, 0}});
  view.data.attachments.push_back(model::AttachmentMeta{
      "a-1111111111111111", "x.pdf", attachments::AttachmentKind::Pdf, "application/pdf", 3,
      model::TextStatus::failed("the file is damaged"), 0, text::Instant{1772357400, 0}});
  view.busy = {"t_aaaaaaaaaaaa"};
  view.revision = 7;
  view.imports = {{"i_000000000001", "a.png", attachments::AttachmentKind::Image, std::nullopt},
                  {"i_000000000002", "b.md", attachments::AttachmentKind::Markdown,
                   "t_aaaaaaaaaaaa"}};
  view.missing = {"a-1111111111111111"};
  view.context_chars = {{"t_bbbbbbbbbbbb", 0}, {"t_aaaaaaaaaaaa", 42}};
  EXPECT_EQ(
      encode(view),
      R"({"name":"n","data":{"manifest":{"format":2,"name":"","threadOrder":["t_bbbbbbbbbbbb","t_aaaaaaaaaaaa"],)"
      R"("ui":{"t_aaaaaaaaaaaa":{"color":"#2f80ed","collapsed":false,"group":"k_aaaaaaaaaaaa","x":-1,"h":2},)"
      R"("t_bbbbbbbbbbbb":{"color":"#2f80ed","collapsed":false}}},"threads":{},)"
      R"("shelf":[{"id":"s_aaaaaaaaaaaa","kind":"file","file":"a-1111111111111111","md":"","createdAt":"2026-03-01T09:30:00Z"}],)"
      R"("attachments":[{"id":"a-1111111111111111","name":"x.pdf","kind":"pdf","mediaType":"application/pdf",)"
      R"("size":3,"text":{"status":"failed","reason":"the file is damaged"},"textChars":0,"addedAt":"2026-03-01T09:30:00Z"}]},)"
      R"("busy":["t_aaaaaaaaaaaa"],"revision":7,"imports":[{"ticket":"i_000000000001","name":"a.png","kind":"image","threadId":null},)"
      R"({"ticket":"i_000000000002","name":"b.md","kind":"markdown","threadId":"t_aaaaaaaaaaaa"}],)"
      R"("missing":["a-1111111111111111"],"contextChars":{"t_aaaaaaaaaaaa":42,"t_bbbbbbbbbbbb":0}})");
}

TEST(CanvasViewJson, NotesTakeTheFormOfTheNotesFile) {
  model::Thread thread = root_thread();
  thread.notes.marks = {model::Mark{"b_aaaaaaaaaaaa", std::nullopt, model::MarkState::Confirm}};
  model::MergeItem merge;
  merge.id = "g_aaaaaaaaaaaa";
  merge.source = model::Anchor{"t_bbbbbbbbbbbb", "b_bbbbbbbbbbbb"};
  merge.source_name = "Other";
  merge.slice = {model::Turn{model::Turn::Context{"Doc", "text", std::nullopt}},
                 model::Turn{model::Turn::Context{"Doc", "text", "a-1111111111111111"}}};
  merge.created_at = text::Instant{1772357400, 0};
  thread.notes.merges = {merge};
  const std::string text = compact(thread, write_thread);
  EXPECT_NE(text.find(R"("marks":[{"blockId":"b_aaaaaaaaaaaa","state":null,"delivered":"confirm"}])"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("slice":[{"role":"context","label":"Doc","text":"text"},)"
                      R"({"role":"context","label":"Doc","text":"text","attachment":"a-1111111111111111"}])"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("afterMessage":null)"), std::string::npos) << text;
}

TEST(CanvasViewJson, AppendsToTheBuffer) {
  std::string text = "x";
  serialize_canvas_view(model::CanvasView{}, text);
  EXPECT_TRUE(text.starts_with("x{\"name\":\"\""));
  EXPECT_FALSE(text.ends_with("\n"));
}

}  // namespace
}  // namespace ramifex::store
