// A large canvas of markdown as long answers have it, and the same markdown as static HTML
// (the anchor of the markdown benchmarks): 40 threads of 6 turns, each turn a short question
// and a reply of about 4 KB with headings, paragraphs, nested lists, fenced code, tables and
// quotes. Seeded, so every run makes the same canvas.
#pragma once

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <string_view>

#include "bench/large_canvas.hpp"
#include "core/model/blocks.hpp"

namespace ramifex::bench {

// Writes questions and replies from one random generator, so a text depends on the seed and on
// every draw before it. An added, removed or reordered draw changes all the text that follows. The
// standard does not fix how uniform_int_distribution maps its draws, so another standard library
// may give other text for the same seed.
class ReplyWriter {
 public:
  explicit ReplyWriter(unsigned seed) : random_(seed) {}

  std::string question(int turn) {
    return "Question " + std::to_string(turn) + ": how should we " + pick(kVerbs) + " the " + pick(kNouns) + "?";
  }

  // About `bytes` of markdown.
  std::string reply(std::size_t bytes) {
    std::string text;
    // The size is checked only between parts, so a reply is never cut inside a table or a fence
    // and may run past `bytes` by up to one part. Zero gives an empty reply.
    while (text.size() < bytes) {
      // Plain paragraphs hold two of the seven cases, so they come up twice as often as each other
      // kind.
      switch (below(7)) {
        case 0: text += std::string(below(2) == 0 ? "## " : "### ") + title() + "\n\n"; break;
        case 1:
        case 2: text += sentences(2 + below(4)) + "\n\n"; break;
        case 3: text += list(); break;
        case 4: text += code(); break;
        case 5: text += table(); break;
        // The sentences contain no line break, so one marker covers the whole quote.
        default: text += "> " + sentences(1 + below(2)) + "\n\n"; break;
      }
    }
    return text;
  }

 private:
  static constexpr std::string_view kVerbs[] = {"ship", "measure", "review", "split", "cache", "retry", "index", "render"};
  static constexpr std::string_view kNouns[] = {"budget", "parser", "queue", "release", "schema", "window", "cache", "report",
                                                "plan", "build", "draft", "index"};
  static constexpr std::string_view kLangs[] = {"python", "ts", "rust", "yaml", "bash", "json"};

  // Gives 0 to n - 1, both included, so n must be at least 1.
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  // The length comes from the array's type, so a word list can grow without a count to keep in
  // step.
  template <std::size_t N>
  std::string pick(const std::string_view (&words)[N]) { return std::string(words[below(N)]); }

  std::string title() { return "The " + pick(kNouns) + " and the " + pick(kNouns); }

  std::string sentence() {
    std::string text = "We " + pick(kVerbs) + " the ";
    switch (below(4)) {
      case 0: text += "**" + pick(kNouns) + "**"; break;
      case 1: text += "`" + pick(kNouns) + "_" + std::to_string(below(100)) + "`"; break;
      case 2: text += "[" + pick(kNouns) + "](https://example.com/" + pick(kNouns) + ")"; break;
      default: text += "*" + pick(kNouns) + "*"; break;
    }
    return text + " before we " + pick(kVerbs) + " the " + pick(kNouns) + ", so the " + pick(kNouns) + " stays small.";
  }

  std::string sentences(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += (i > 0 ? " " : "") + sentence();
    return text;
  }

  std::string list() {
    std::string text;
    const bool numbered = below(2) == 0;
    // The number of items, 2 or 3, is drawn once at the start. Drawn in the condition, it would
    // change on every pass.
    for (int item = 1, items = 2 + below(2); item <= items; ++item) {
      text += (numbered ? std::to_string(item) + ". " : "- ") + sentence() + "\n";
      if (below(4) == 0) {
        // Sub-items must be indented to where the item's text begins: three columns after "1. ",
        // two after "- ". With less, they would not nest under the item.
        for (int sub = 0, subs = 1 + below(2); sub < subs; ++sub) text += (numbered ? "   - " : "  - ") + sentence() + "\n";
      }
    }
    return text + "\n";
  }

  std::string code() {
    std::string text = "```" + pick(kLangs) + "\n";
    // Gives 4 to 14 lines. None of them holds a backtick, so the fence cannot close early.
    for (int line = 0, lines = 4 + below(11); line < lines; ++line) {
      text += std::string(2 * below(3), ' ') + pick(kVerbs) + "_" + pick(kNouns) + "(" + std::to_string(below(1000)) + ")\n";
    }
    return text + "```\n\n";
  }

  std::string table() {
    std::string text = "| " + pick(kNouns) + " | cost | owner |\n|---|---:|---|\n";
    for (int row = 0, rows = 3 + below(6); row < rows; ++row) {
      text += "| " + pick(kNouns) + " | " + std::to_string(below(9000)) + " | " + pick(kVerbs) + " |\n";
    }
    // The blank line ends the table; without it a paragraph that follows would be read as another
    // row.
    return text + "\n";
  }

  std::mt19937 random_;
};

struct MarkdownCanvas {
  model::Canvas canvas;
  // Counted as split_into_blocks cuts the text. The open benchmark waits until the page shows this
  // many, so it must match what was saved.
  std::size_t blocks = 0;
  std::size_t bytes = 0;
};

// `threads` threads of `turns` turns, saved to disk.
inline MarkdownCanvas make_markdown_canvas(int threads, int turns, std::size_t reply_bytes, unsigned seed = 20261217) {
  auto created = store::create_canvas_folder(bench_folder("Big.ramifex"), "Big");
  if (!created) std::abort();
  MarkdownCanvas made{std::move(*created)};
  ReplyWriter writer(seed);
  for (int t = 0; t < threads; ++t) {
    const std::string id = store::add_thread(made.canvas, "Thread " + std::to_string(t), "anthropic:claude-sonnet", std::nullopt, {});
    model::Thread& thread = made.canvas.threads.at(id);
    // Counts messages, two to a turn: 6 turns make 12, the even ones questions. Message 4 is
    // question 2 and message 5 its reply.
    for (int turn = 0; turn < 2 * turns; ++turn) {
      const std::string text = turn % 2 == 0 ? writer.question(turn / 2) : writer.reply(reply_bytes);
      model::Message message;
      message.id = model::new_id(model::MESSAGE_PREFIX);
      message.role = turn % 2 == 0 ? model::MessageRole::User : model::MessageRole::Assistant;
      // Each message is one second later than the one before it in its thread.
      message.created = text::Instant{1772357400 + turn, 0};
      message.blocks = model::split_into_blocks(text);
      made.blocks += message.blocks.size();
      made.bytes += text.size();
      thread.messages.push_back(std::move(message));
    }
    if (!store::save_thread(made.canvas, id)) std::abort();
  }
  auto& ui = made.canvas.manifest.ui;
  int n = 0;
  for (const std::string& id : made.canvas.manifest.thread_order) {
    // The grid of windows the page lays out: 10 to a row.
    ui[id].x = (n % 10) * 440;
    // Windows of 420 by 520 stand 440 and 540 apart, which leaves gaps of 20. Thread 13 lands at x
    // = 3 * 440 = 1320, y = 1 * 540 = 540. The anchor's boxes repeat these numbers, so both must
    // change together.
    ui[id].y = (n / 10) * 540;
    ui[id].w = 420;
    ui[id].h = 520;
    ++n;
  }
  // Saved last, so that the file has the window positions set just above.
  if (!store::save_manifest(made.canvas)) std::abort();
  return made;
}

// GitHub-flavoured markdown to HTML, as a renderer made ahead of time would give it.
inline std::string static_html(std::string_view markdown) {
  static std::once_flag once;
  // The extensions can be found by name only once they are registered, and static_html runs for
  // every block, so this happens on the first call alone.
  std::call_once(once, cmark_gfm_core_extensions_ensure_registered);
  cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
  // Extensions must be attached before the text is fed, or their syntax would be parsed as plain
  // text.
  for (const char* name : {"table", "strikethrough", "tasklist", "autolink"}) {
    cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
  }
  cmark_parser_feed(parser, markdown.data(), markdown.size());
  cmark_node* root = cmark_parser_finish(parser);
  // The extension list belongs to the parser, so the parser has to outlive the rendering.
  char* html = cmark_render_html(root, CMARK_OPT_DEFAULT, cmark_parser_get_syntax_extensions(parser));
  std::string out(html);
  // The renderer hands over a buffer from malloc, released here once `out` has its copy. The tree
  // is the caller's too and is freed apart from the parser.
  std::free(html);
  cmark_node_free(root);
  cmark_parser_free(parser);
  return out;
}

}  // namespace ramifex::bench
