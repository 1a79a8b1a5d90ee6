/*
 * Checks the view of a canvas that `canvas_snapshot` builds from the stored records and the
 * engine's live state. The records are copied as they are, while the name, busy threads, running
 * imports, context sizes and missing attachments are worked out beside them. Each snapshot also
 * takes the next revision number of its engine. The tests use real temporary folders because
 * missing attachments are judged by the files on disk.
 */
#include "core/engine/snapshot.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/engine/busy.hpp"
#include "core/engine/identity.hpp"
#include "tests/support/canvas_records.hpp"
#include "tests/support/temp_dir.hpp"

namespace ramifex::engine {
namespace {

using namespace ramifex::testing;
namespace fs = std::filesystem;

model::CanvasView snapshot(Engine& engine) {
  // `canvas_snapshot` takes the canvas already locked. The guard lives until the view has been
  // built, so the records can't change halfway through.
  auto canvas = engine.canvas->lock();
  return canvas_snapshot(engine, *canvas);
}

model::AttachmentMeta attachment(std::string id, std::string name, attachments::AttachmentKind kind,
                                 model::TextStatus status) {
  model::AttachmentMeta meta;
  meta.id = std::move(id);
  meta.name = std::move(name);
  meta.kind = kind;
  meta.text = std::move(status);
  return meta;
}

TEST(CanvasSnapshot, RevisionsCountPerEngine) {
  TempDir dir;
  model::Canvas canvas{dir / "C.ramifex", {}, {}, {}, {}};
  auto first = make_engine(canvas);
  EXPECT_EQ(snapshot(*first).revision, 1u);
  EXPECT_EQ(snapshot(*first).revision, 2u);
  // The first engine is still alive here and has reached 2, yet the new one starts at 1: the count
  // belongs to the engine, not to the canvas or the process.
  auto reopened = make_engine(canvas);
  EXPECT_EQ(snapshot(*reopened).revision, 1u);
}

TEST(CanvasSnapshot, EmptyCanvas) {
  TempDir dir;
  auto engine = make_engine(model::Canvas{dir / "Plans.ramifex", {}, {}, {}, {}});
  const model::CanvasView view = snapshot(*engine);
  // No name was set, so the folder name without its extension is used.
  EXPECT_EQ(view.name, "Plans");
  EXPECT_TRUE(view.busy.empty());
  EXPECT_TRUE(view.imports.empty());
  EXPECT_TRUE(view.missing.empty());
  EXPECT_TRUE(view.context_chars.empty());
}

TEST(CanvasSnapshot, CopiesRecordsAndTheEnginesState) {
  TempDir dir;
  model::Canvas canvas{dir / "Plans.ramifex", {}, {}, {}, {}};
  canvas.manifest.name = "Manifest name";
  add(canvas, thread("t_b", "B")).messages = {user_message("m1", {block("b1", "héllo")})};
  add(canvas, thread("t_a", "A"));
  auto engine = make_engine(canvas);
  // A thread counts as busy while its guard exists, so both guards are kept in variables. They are
  // taken in reverse order to show that the view sorts the ids.
  auto busy_b = acquire_busy_guard(*engine, "t_b");
  auto busy_a = acquire_busy_guard(*engine, "t_a");
  {
    // The inner scope gives the import map back before the snapshot needs to read it. The entries
    // go in with the higher id first, and the view lists them by id.
    auto imports = engine->import_map->lock();
    imports->emplace("i_000000000002", ImportEntry{"i_000000000002", "c.png", std::nullopt, attachments::AttachmentKind::Image});
    imports->emplace("i_000000000000", ImportEntry{"i_000000000000", "a.pdf", "t_a", attachments::AttachmentKind::Pdf});
  }
  defer_canvas_rename(*engine, "Renamed");

  const model::CanvasView view = snapshot(*engine);
  // A deferred rename already shows in the view's name, while the copied manifest keeps the old
  // one until the rename is carried out.
  EXPECT_EQ(view.name, "Renamed");
  EXPECT_EQ(view.data.manifest.name, "Manifest name");
  EXPECT_EQ(view.data.threads, canvas.threads);
  EXPECT_EQ(view.busy, (std::vector<std::string>{"t_a", "t_b"}));
  EXPECT_EQ(view.imports,
            (std::vector<model::ImportTicket>{
                {"i_000000000000", "a.pdf", attachments::AttachmentKind::Pdf, "t_a"},
                {"i_000000000002", "c.png", attachments::AttachmentKind::Image, std::nullopt}}));
  // Characters are counted, not bytes: "héllo" is 5 although it takes six bytes in UTF-8. A thread
  // without messages is still listed, with 0.
  EXPECT_EQ(view.context_chars, (std::map<std::string, std::uint64_t>{{"t_a", 0}, {"t_b", 5}}));
}

TEST(CanvasSnapshot, MissingTextsInIndexOrder) {
  TempDir dir;
  const fs::path folder = dir / "C.ramifex";
  auto stored = [&](const std::string& id, const std::string& name, bool with_text) {
    write_file(folder / "attachments" / id / name, "content");
    if (with_text) write_file(folder / "attachments" / id / "text.md", "text");
  };
  using Kind = attachments::AttachmentKind;
  model::Canvas canvas{folder, {}, {}, {}, {}};
  // A file missing from disk always counts, as with c and f. A missing text.md counts only for b,
  // a PDF whose text status is ok; the image d needs none, and for e the reading failed, so no
  // text is expected.
  canvas.attachments = {
      attachment("a-000000000000000a", "ok.pdf", Kind::Pdf, model::TextStatus::ok()),
      attachment("a-000000000000000b", "no-text.pdf", Kind::Pdf, model::TextStatus::ok()),
      attachment("a-000000000000000c", "gone.pdf", Kind::Pdf, model::TextStatus::ok()),
      attachment("a-000000000000000d", "pic.png", Kind::Image, model::TextStatus::ok()),
      attachment("a-000000000000000e", "bad.pdf", Kind::Pdf, model::TextStatus::failed("the file is damaged")),
      attachment("a-000000000000000f", "gone.png", Kind::Image, model::TextStatus::ok()),
  };
  stored("a-000000000000000a", "ok.pdf", true);
  stored("a-000000000000000b", "no-text.pdf", false);
  stored("a-000000000000000d", "pic.png", false);
  stored("a-000000000000000e", "bad.pdf", false);
  auto engine = make_engine(canvas);
  EXPECT_EQ(snapshot(*engine).missing,
            (std::vector<std::string>{"a-000000000000000b", "a-000000000000000c", "a-000000000000000f"}));
}

}  // namespace
}  // namespace ramifex::engine
