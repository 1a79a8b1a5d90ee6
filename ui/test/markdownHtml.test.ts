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

  // GitHub's own examples of extended autolinks and strike-through.
  it.each([
    ["www.commonmark.org", '<p><a href="http://www.commonmark.org">www.commonmark.org</a></p>'],
    [
      "Visit www.commonmark.org/help for more information.",
      '<p>Visit <a href="http://www.commonmark.org/help">www.commonmark.org/help</a> for more information.</p>',
    ],
    [
      "Visit www.commonmark.org.\n\nVisit www.commonmark.org/a.b.",
      '<p>Visit <a href="http://www.commonmark.org">www.commonmark.org</a>.</p>\n' +
        '<p>Visit <a href="http://www.commonmark.org/a.b">www.commonmark.org/a.b</a>.</p>',
    ],
    [
      "www.google.com/search?q=Markup+(business)\n\nwww.google.com/search?q=Markup+(business)))\n\n" +
        "(www.google.com/search?q=Markup+(business))\n\n(www.google.com/search?q=Markup+(business)",
      '<p><a href="http://www.google.com/search?q=Markup+(business)">www.google.com/search?q=Markup+(business)</a></p>\n' +
        '<p><a href="http://www.google.com/search?q=Markup+(business)">www.google.com/search?q=Markup+(business)</a>))</p>\n' +
        '<p>(<a href="http://www.google.com/search?q=Markup+(business)">www.google.com/search?q=Markup+(business)</a>)</p>\n' +
        '<p>(<a href="http://www.google.com/search?q=Markup+(business)">www.google.com/search?q=Markup+(business)</a></p>',
    ],
    [
      "www.google.com/search?q=(business))+ok",
      '<p><a href="http://www.google.com/search?q=(business))+ok">www.google.com/search?q=(business))+ok</a></p>',
    ],
    [
      "www.google.com/search?q=commonmark&hl=en\n\nwww.google.com/search?q=commonmark&hl;",
      '<p><a href="http://www.google.com/search?q=commonmark&amp;hl=en">www.google.com/search?q=commonmark&amp;hl=en</a></p>\n' +
        '<p><a href="http://www.google.com/search?q=commonmark">www.google.com/search?q=commonmark</a>&amp;hl;</p>',
    ],
    ["www.commonmark.org/he<lp", '<p><a href="http://www.commonmark.org/he">www.commonmark.org/he</a>&lt;lp</p>'],
    [
      "http://commonmark.org\n\n(Visit https://encrypted.google.com/search?q=Markup+(business))",
      '<p><a href="http://commonmark.org">http://commonmark.org</a></p>\n' +
        '<p>(Visit <a href="https://encrypted.google.com/search?q=Markup+(business)">https://encrypted.google.com/search?q=Markup+(business)</a>)</p>',
    ],
    // An address the opener cannot open stays text.
    ["Anonymous FTP is available at ftp://foo.bar.baz.", "<p>Anonymous FTP is available at ftp://foo.bar.baz.</p>"],
    ["foo@bar.baz", '<p><a href="mailto:foo@bar.baz">foo@bar.baz</a></p>'],
    [
      "hello@mail+xyz.example isn't valid, but hello+xyz@mail.example is.",
      '<p>hello@mail+xyz.example isn\'t valid, but <a href="mailto:hello+xyz@mail.example">hello+xyz@mail.example</a> is.</p>',
    ],
    [
      "a.b-c_d@a.b\n\na.b-c_d@a.b.\n\na.b-c_d@a.b-\n\na.b-c_d@a.b_",
      '<p><a href="mailto:a.b-c_d@a.b">a.b-c_d@a.b</a></p>\n<p><a href="mailto:a.b-c_d@a.b">a.b-c_d@a.b</a>.</p>\n' +
        "<p>a.b-c_d@a.b-</p>\n<p>a.b-c_d@a.b_</p>",
    ],
    [
      "mailto:foo@bar.baz\n\nmailto:a.b-c_d@a.b.\n\nmailto:a.b-c_d@a.b/\n\nmailto:a.b-c_d@a.b-",
      '<p><a href="mailto:foo@bar.baz">mailto:foo@bar.baz</a></p>\n<p><a href="mailto:a.b-c_d@a.b">mailto:a.b-c_d@a.b</a>.</p>\n' +
        '<p><a href="mailto:a.b-c_d@a.b">mailto:a.b-c_d@a.b</a>/</p>\n<p>mailto:a.b-c_d@a.b-</p>',
    ],
    [
      "See www.example.com/docs, then (www.example.com/x) and www.example.com/y?",
      '<p>See <a href="http://www.example.com/docs">www.example.com/docs</a>, then (<a href="http://www.example.com/x">www.example.com/x</a>) ' +
        'and <a href="http://www.example.com/y">www.example.com/y</a>?</p>',
    ],
    // GitHub's delimiters may stand right before an address.
    [
      "see _www.example.com_ and ~~www.example.org~~",
      '<p>see <em><a href="http://www.example.com">www.example.com</a></em> and <del><a href="http://www.example.org">www.example.org</a></del></p>',
    ],
    // A web address with its scheme needs no period; a "www." one needs one after "www.".
    ["http://localhost:8080/x. and www.localhost", '<p><a href="http://localhost:8080/x">http://localhost:8080/x</a>. and www.localhost</p>'],
    ["~~Hi~~ Hello, ~there~ world!", "<p><del>Hi</del> Hello, <del>there</del> world!</p>"],
    ["This ~~has a\n\nnew paragraph~~.", "<p>This ~~has a</p>\n<p>new paragraph~~.</p>"],
    ["This will ~~~not~~~ strike.", "<p>This will ~~~not~~~ strike.</p>"],
    // A run of one tilde never closes a run of two.
    ["~~not struck~", "<p>~~not struck~</p>"],
    ["[~in a link~](https://e.com)", '<p><a href="https://e.com"><del>in a link</del></a></p>'],
  ])("GFM: %j", (md, html) => {
    expect(renderMarkdown(md).html).toBe(html);
  });

  // A reply's blocks render one by one, so a footnote's definition and its reference are often
  // apart: each shows its label, and no block that holds text renders empty.
  it.each([
    ["[^1]: The source.", '<div class="footnote-item">\n<p><span class="footnote-label">[1]</span> The source.</p>\n</div>'],
    ["reference[^1]", '<p>reference<sup class="footnote-ref">[1]</sup></p>'],
    ["see[^note], [^<b>]", '<p>see<sup class="footnote-ref">[note]</sup>, <sup class="footnote-ref">[&lt;b&gt;]</sup></p>'],
    [
      "[^note]: First.\n\n    Second.",
      '<div class="footnote-item">\n<p><span class="footnote-label">[note]</span> First.</p>\n<p>Second.</p>\n</div>',
    ],
    ["[^1]:", '<div class="footnote-item">\n<p><span class="footnote-label">[1]</span> </p>\n</div>'],
    ["[^1]: - item", '<div class="footnote-item">\n<p><span class="footnote-label">[1]</span> </p>\n<ul>\n<li>item</li>\n</ul>\n</div>'],
    [
      "[^1]: https://example.com/a\n[^2]: b",
      '<div class="footnote-item">\n<p><span class="footnote-label">[1]</span> <a href="https://example.com/a">https://example.com/a</a></p>\n</div>\n' +
        '<div class="footnote-item">\n<p><span class="footnote-label">[2]</span> b</p>\n</div>',
    ],
    // With both in the text, the definitions referred to are numbered in a list at the end.
    [
      "a[^x] b[^2]\n\n[^x]: one\n\n[^3]: three",
      '<p>a<sup class="footnote-ref">[1]</sup> b<sup class="footnote-ref">[2]</sup></p>\n' +
        '<div class="footnote-item">\n<p><span class="footnote-label">[3]</span> three</p>\n</div>\n' +
        '<hr class="footnotes-sep">\n<section class="footnotes">\n<ol class="footnotes-list">\n<li class="footnote-item"><p>one</p>\n</li>\n</ol>\n</section>',
    ],
    ["`[^1]` and [^x](https://e.com)", '<p><code>[^1]</code> and <a href="https://e.com">^x</a></p>'],
    // Link reference definitions alone show as written.
    [
      "[docs]: https://example.com/docs\n[x]: <b>",
      '<p>[docs]: <a href="https://example.com/docs">https://example.com/docs</a></p>\n<p>[x]: &lt;b&gt;</p>',
    ],
    [" \n\n", ""],
  ])("footnotes apart: %j", (md, html) => {
    expect(renderMarkdown(md).html).toBe(html);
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
