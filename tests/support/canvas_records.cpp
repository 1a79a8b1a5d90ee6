#include "tests/support/canvas_records.hpp"

namespace ramifex::testing {

model::Block block(std::string id, std::string md, std::uint8_t depth) {
  return model::Block{std::move(id), std::move(md), depth};
}

model::Message message(std::string id, model::MessageRole role, std::vector<model::Block> blocks) {
  return model::Message{std::move(id), role, text::Instant{1'700'000'000, 0}, std::move(blocks)};
}

model::Message user_message(std::string id, std::vector<model::Block> blocks) {
  return message(std::move(id), model::MessageRole::User, std::move(blocks));
}

model::Message assistant_message(std::string id, std::vector<model::Block> blocks) {
  return message(std::move(id), model::MessageRole::Assistant, std::move(blocks));
}

model::Thread thread(std::string id, std::string name, std::optional<model::Anchor> parent) {
  model::Thread made;
  made.id = std::move(id);
  made.name = std::move(name);
  made.model = "test:model";
  made.parent = std::move(parent);
  made.created = text::Instant{1'700'000'000, 0};
  return made;
}

model::Thread& add(model::Canvas& canvas, model::Thread thread) {
  const std::string id = thread.id;
  canvas.manifest.thread_order.push_back(id);
  model::ThreadUi window;
  window.color = model::THREAD_PALETTE[(canvas.manifest.thread_order.size() - 1) % model::THREAD_PALETTE.size()];
  canvas.manifest.ui[id] = window;
  return canvas.threads.insert_or_assign(id, std::move(thread)).first->second;
}

model::Canvas talk_canvas(std::string model, bool named) {
  model::Canvas canvas;
  model::Thread& talk = add(canvas, thread(std::string(kTalkThread), "Talk"));
  talk.model = std::move(model);
  talk.named_by_user = named;
  return canvas;
}

model::Note note(model::NoteKind kind, std::string block_id, std::string block_text,
                 std::optional<std::string> text) {
  return model::Note{kind, std::move(block_id), std::move(block_text), std::move(text)};
}

model::Attached attached_file(std::string id, std::string name) {
  return model::Attached{model::Attached::File{std::move(id), std::move(name)}};
}

model::Attached attached_block(model::Anchor source, std::string source_name, std::string md) {
  return model::Attached{model::Attached::Block{std::move(source), std::move(source_name), std::move(md)}};
}

model::Comment comment(std::string block_id, std::string text, std::int64_t at, std::optional<std::string> delivered_in) {
  return model::Comment{"c_" + text, std::move(block_id), text, text::Instant{at, 0}, std::move(delivered_in)};
}

}  // namespace ramifex::testing
