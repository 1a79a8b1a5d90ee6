// The HTML made of markdown: GitHub's extensions, links as the opener allows them, and what the
// page inserts never carrying markup that the text wrote.
import { describe, expect, it } from "vitest";

import { filterAddress } from "../src/markdown/links";
import { renderMarkdown } from "../src/markdown/markdownHtml";

describe("filterAddress", () => {
  it.each([
    ["https://a.b/c", "https://a.b/c"],
    ["IRCS://x", "IRCS://x"],
    ["xmpp:me@x", "xmpp:me@x"],
    ["javascript:alert(1)", ""],
    ["data:text/html,x", ""],
    ["relative/path:with-colon", "relative/path:with-colon"],
    ["?q=a:b", "?q=a:b"],
    ["#frag:x", "#frag:x"],
    ["no-colon", "no-colon"],
  ])("%j becomes %j", (address, kept) => expect(filterAddress(address)).toBe(kept));
});

describe("renderMarkdown", () => {
  it.each([
    ["www.example.com/a and https://x.org/y.", '<a href="http://www.example.com/a">www.example.com/a</a> and <a href="https://x.org/y">https://x.org/y</a>.'],
    ["main.py and notes.rs stay text", "main.py and notes.rs stay text"],
    ["mail a@b.co", 'mail <a href="mailto:a@b.co">a@b.co</a>'],
    // Bare addresses beside a markdown link's, in capitals, and in a table's cell.
    ["[doc](https://e.com/a) or WWW.A.COM or mailto:x@y.io", '<a href="https://e.com/a">doc</a> or <a href="http://WWW.A.COM">WWW.A.COM</a> or <a href="mailto:x@y.io">mailto:x@y.io</a>'],
    ["| a |\n|---|\n| see www.x.org or b@c.de |", '<td>see <a href="http://www.x.org">www.x.org</a> or <a href="mailto:b@c.de">b@c.de</a></td>'],
    ["[x](ftp://host/file) [y](xmpp:a@b)", "x y"],
    ["[**bold** link](https://e.com)", '<a href="https://e.com"><strong>bold</strong> link</a>'],
    ["![<b>](x.png)", '<span class="image-placeholder">[image: &lt;b&gt;]</span>'],
    ["a <span onclick=x>b</span>", "a &lt;span onclick=x&gt;b&lt;/span&gt;"],
    ["text[^1]\n\n[^1]: note", '<sup class="footnote-ref">[1]</sup>'],
  ])("%j", (md, html) => {
    expect(renderMarkdown(md).html).toContain(html);
  });

  it("shows an HTML block as its text, the markdown inside it untouched", () => {
    expect(renderMarkdown("<div>\n*x*\n</div>").html).toBe("&lt;div&gt;\n*x*\n&lt;/div&gt;");
  });

  it("marks task list items and their list", () => {
    expect(renderMarkdown("- [x] done\n- [ ] todo\n- [y] not a task").html).toBe(
      '<ul class="contains-task-list">\n<li class="task-list-item"><input type="checkbox" disabled checked> done</li>\n' +
        '<li class="task-list-item"><input type="checkbox" disabled> todo</li>\n<li>[y] not a task</li>\n</ul>',
    );
  });

  it("leaves a numbered slot for each picture, nested ones included, and none inside other code", () => {
    const rendered = renderMarkdown("```HTML\n<p>a</p>\n```\n\n- item\n\n  ```svg\n  <svg/>\n  ```\n\n````md\n```html\n<p>b</p>\n```\n````");
    expect(rendered.pictures.map((picture) => [picture.lang, picture.source])).toEqual([["html", "<p>a</p>"], ["svg", "<svg/>"]]);
    expect(rendered.slotted?.match(/data-picture-slot="\d"/g)).toEqual(['data-picture-slot="0"', 'data-picture-slot="1"']);
    expect(rendered.html).toContain('<code class="language-HTML">');
    expect(renderMarkdown("plain").slotted).toBeNull();
  });
});
