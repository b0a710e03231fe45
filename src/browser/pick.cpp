/*
 * Turns the page's JSON answer about a picked element into a Picked, and holds the page script
 * that produces that answer. Picked::parse first gets a tree from parse_unique_keys, rewrites an
 * attrs object into name and value pairs, then hands the tree to read_picked. Below that,
 * read_record walks a table of keys and a parallel table of small readers, and each reader checks
 * the JSON type before it stores a value. A false from one reader travels up through its callers
 * and makes parse return none, so a half-filled record does not get out.
 */
#include "browser/pick.h"

#include <set>

#include <nlohmann/json.hpp>

#include "core/json.h"
#include "core/json_depth.h"

namespace browser {

namespace {

using core::Json;

// Reads one field; false rejects the whole description.
using FieldReader = bool (*)(const Json&, Picked&);

// The type is checked first because nlohmann's get throws on a mismatch, while the readers report
// a bad value by returning false.
bool read_text(const Json& v, std::string& out) {
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  return true;
}

// Appends to `out` as it goes, so a wrong element in the middle leaves the earlier ones behind;
// the caller has to drop the record on false.
bool read_texts(const Json& v, std::vector<std::string>& out) {
  if (!v.is_array()) return false;
  for (const Json& e : v) {
    if (!e.is_string()) return false;
    out.push_back(e.get<std::string>());
  }
  return true;
}

// Null is accepted and leaves `out` as it was, since the page script sends null for a position it
// does not know. Only a non-negative integer is stored: 12 is taken, while -1, 1.5 and "12" reject
// the record.
bool read_position(const Json& v, std::optional<uint64_t>& out) {
  if (v.is_null()) return true;
  if (v.is_number_unsigned()) {
    out = v.get<uint64_t>();
    return true;
  }
  return false;
}

// A record given as an object (known keys, others skipped) or as an array of its values
// in field order; `fields` names the keys in that order.
template <class R, size_t N>
bool read_record(const Json& v, R& out, const char* const (&names)[N],
                 bool (*const (&readers)[N])(const Json&, R&)) {
  // The array form goes by index. A shorter array leaves the remaining fields at their defaults,
  // so ["a.ts", 3] as a source sets the file and line, with no column and exact false; an array
  // longer than the field list is rejected.
  if (v.is_array()) {
    if (v.size() > N) return false;
    for (size_t i = 0; i < v.size(); ++i)
      if (!readers[i](v[i], out)) return false;
    return true;
  }
  if (!v.is_object()) return false;
  // The object form looks up the known names only, so an absent key keeps its default and an extra
  // key is not examined. A key that is present but has the wrong type still rejects the record.
  for (size_t i = 0; i < N; ++i)
    if (auto it = v.find(names[i]); it != v.end() && !readers[i](*it, out)) return false;
  return true;
}

// `names` and `readers` are matched by index, and that index is also the field's place in the
// array form. Reordering the entries changes which array inputs are accepted; tables of different
// lengths do not compile, because read_record takes one N for both.
bool read_source(const Json& v, Source& s) {
  static const char* const names[] = {"file", "line", "column", "exact"};
  static bool (*const readers[])(const Json&, Source&) = {
      [](const Json& j, Source& r) { return read_text(j, r.file); },
      [](const Json& j, Source& r) { return read_position(j, r.line); },
      [](const Json& j, Source& r) { return read_position(j, r.column); },
      [](const Json& j, Source& r) {
        if (!j.is_boolean()) return false;
        r.exact = j.get<bool>();
        return true;
      },
  };
  return read_record(v, s, names, readers);
}

// Takes only the pair form, [["href", "/a"], ["alt", "x"]]. The object form that the page script
// sends has already been converted by Picked::parse.
bool read_attrs(const Json& v, Picked& p) {
  if (!v.is_array()) return false;
  for (const Json& pair : v) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
      return false;
    p.attrs.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  }
  return true;
}

// Each hint is read into a fresh Source, so fields missing from one entry do not pick up values
// from the entry before it. The page's order is kept.
bool read_sources(const Json& v, Picked& p) {
  if (!v.is_array()) return false;
  for (const Json& e : v) {
    Source s;
    if (!read_source(e, s)) return false;
    p.sources.push_back(std::move(s));
  }
  return true;
}

// Both tables must stay in the same order, as in read_source. Fields that are absent stay empty,
// so even {} gives a valid Picked.
bool read_picked(const Json& v, Picked& p) {
  static const char* const names[] = {"tag",   "id",      "classes",    "text",
                                      "attrs", "sources", "components", "origin"};
  static bool (*const readers[])(const Json&, Picked&) = {
      [](const Json& j, Picked& r) { return read_text(j, r.tag); },
      [](const Json& j, Picked& r) { return read_text(j, r.id); },
      [](const Json& j, Picked& r) { return read_texts(j, r.classes); },
      [](const Json& j, Picked& r) { return read_text(j, r.text); },
      read_attrs,
      read_sources,
      [](const Json& j, Picked& r) { return read_texts(j, r.components); },
      [](const Json& j, Picked& r) { return read_text(j, r.origin); },
  };
  return read_record(v, p, names, readers);
}

// Parses JSON, refusing any object that names a key twice.
std::optional<Json> parse_unique_keys(std::string_view text) {
  // One set of keys for each object that is currently open, innermost last. Thus {"a":{"a":1}}
  // passes because the two keys land in different sets, while {"a":1,"a":2} sets `duplicate`.
  // Without this check the parser would accept the repeated key without an error.
  std::vector<std::set<std::string>> open;
  bool duplicate = false;
  Json::parser_callback_t check = [&](int, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::object_start) open.emplace_back();
    if (event == Json::parse_event_t::object_end && !open.empty()) open.pop_back();
    if (event == Json::parse_event_t::key && !open.empty() &&
        !open.back().insert(parsed.get<std::string>()).second)
      duplicate = true;
    // True keeps the parsed value; false would make the parser drop it from the tree. Duplicates
    // are therefore only recorded here and refused after the parse.
    return true;
  };
  // The depth limit is checked on the raw text, before a tree is built from it.
  if (!core::json_depth_within(text, core::kMaxJsonDepth)) return std::nullopt;
  // The last argument turns exceptions off, so malformed text comes back as a discarded value,
  // which the next line tests.
  Json v = Json::parse(text, check, false);
  if (v.is_discarded() || duplicate) return std::nullopt;
  return v;
}

}  // namespace

std::optional<Picked> Picked::parse(std::string_view json) {
  std::optional<Json> v = parse_unique_keys(json);
  if (!v) return std::nullopt;
  if (v->is_object()) {
    // Rewrites {"href": "/a"} as [["href", "/a"]], the only shape read_attrs takes. The pairs are
    // collected in a separate array because `value` refers into the object being replaced. Values
    // that are not strings are copied as they are and rejected later by read_attrs. When the whole
    // record is an array, its attrs must already be pairs.
    if (auto it = v->find("attrs"); it != v->end() && it->is_object()) {
      Json pairs = Json::array();
      for (auto& [name, value] : it->items()) pairs.push_back(Json::array({name, value}));
      *it = std::move(pairs);
    }
  }
  Picked p;
  if (!read_picked(*v, p)) return std::nullopt;
  return p;
}

// Starting a pick cancels a running one, which settles with null. The overlay has pointer-events
// none, so elementFromPoint sees the page below it. Listeners sit on window in the capture phase,
// and the blocked mouse events do not reach the page's own handlers; finish removes all of them.
// describe climbs at most 40 ancestors and stops after a level that brings the hints to two or
// more. Svelte's column gets 1 added. Text comes from the element's own text nodes, else from the
// first non-blank line of innerText, cut to 120 characters.
const char* const kPickScript = R"JS((() => new Promise((resolve) => {
  if (window.__orvanePickCancel) window.__orvanePickCancel();
  const common = "position:fixed;pointer-events:none;z-index:2147483647;display:none;";
  const layer = (own) => {
    const d = document.createElement("div");
    d.setAttribute("data-orvane-pick", "");
    d.style.cssText = common + own;
    document.documentElement.appendChild(d);
    return d;
  };
  const box = layer("border:1px solid rgba(124,160,190,.95);background:rgba(85,123,155,.16);border-radius:3px;transition:left 90ms ease-out,top 90ms ease-out,width 90ms ease-out,height 90ms ease-out;");
  const label = layer("font:11px/16px ui-monospace,SFMono-Regular,Menlo,monospace;color:#e8e8e6;background:rgba(21,22,21,.94);border:1px solid rgba(255,255,255,.1);border-radius:4px;padding:1px 6px;white-space:nowrap;max-width:60vw;overflow:hidden;text-overflow:ellipsis;");
  let current = null;
  const short = (el) => {
    let s = el.tagName.toLowerCase();
    if (el.id) s += "#" + el.id;
    const c = Array.from(el.classList || []).slice(0, 3);
    if (c.length) s += "." + c.join(".");
    return s;
  };
  const highlight = (el) => {
    const r = el.getBoundingClientRect();
    box.style.display = "block";
    label.style.display = "block";
    box.style.left = r.left + "px";
    box.style.top = r.top + "px";
    box.style.width = r.width + "px";
    box.style.height = r.height + "px";
    label.textContent = short(el) + "  " + Math.round(r.width) + "\u00d7" + Math.round(r.height);
    label.style.left = Math.max(4, Math.min(r.left, innerWidth - label.offsetWidth - 4)) + "px";
    label.style.top = (r.top - 22 > 4 ? r.top - 22 : Math.min(r.bottom + 4, innerHeight - 22)) + "px";
  };
  const cut = (s, n) => (s.length > n ? s.slice(0, n) : s);
  const num = (v) => ((typeof v === "string" && v !== "") || (typeof v === "number" && v !== 0) ? Number(v) : null);
  const describe = (start) => {
    const sources = [], components = [];
    const hint = (file, line, column, exact) => {
      if (!file || sources.length >= 8) return;
      sources.push({ file: String(file), line: num(line), column: num(column), exact: exact });
    };
    const comp = (n) => {
      if (n && components.length < 6 && !components.includes(n)) components.push(n);
    };
    const skip = ["node_modules", "/.vite/deps/", "react-dom", "jsx-dev-runtime", "/@react-refresh"];
    const stackHint = (stack) => {
      const re = /\(?((?:https?|file|webpack-internal):\/\/\/?[^\s()]+?):(\d+):(\d+)\)?\s*$/;
      for (const l of String(stack).split("\n").slice(1, 8)) {
        const m = l.match(re);
        if (!m || skip.some((x) => m[1].includes(x))) continue;
        hint(m[1], m[2], m[3], false);
        return;
      }
    };
    let el = start;
    for (let i = 0; el && i < 40; i++, el = el.parentElement) {
      const sm = el.__svelte_meta;
      if (sm && sm.loc) hint(sm.loc.file, sm.loc.line, (sm.loc.column || 0) + 1, true);
      const af = el.getAttribute("data-astro-source-file");
      if (af) {
        const [l, c] = (el.getAttribute("data-astro-source-loc") || "").split(":");
        hint(af, l, c, true);
      }
      const ip = el.getAttribute("data-inspector-relative-path");
      if (ip) hint(ip, el.getAttribute("data-inspector-line"), el.getAttribute("data-inspector-column"), true);
      const vi = el.getAttribute("data-v-inspector");
      if (vi) {
        const m = vi.match(/^(.*):(\d+):(\d+)$/);
        if (m) hint(m[1], m[2], m[3], true);
      }
      const key = Object.keys(el).find((k) => k.startsWith("__reactFiber$") || k.startsWith("__reactInternalInstance$"));
      if (key) {
        let f = el[key];
        for (let j = 0; f && j < 12; j++) {
          if (f._debugSource) hint(f._debugSource.fileName, f._debugSource.lineNumber, f._debugSource.columnNumber, true);
          else if (f._debugStack) stackHint(f._debugStack.stack);
          if (f.type && typeof f.type !== "string") comp(f.type.displayName || f.type.name);
          if (sources.length) break;
          f = f._debugOwner || f.return;
        }
      }
      const vp = el.__vueParentComponent;
      if (vp && vp.type) {
        if (vp.type.__file) hint(vp.type.__file, null, null, false);
        comp(vp.type.name || vp.type.__name);
      }
      if (sources.length >= 2) break;
    }
    let text = Array.from(start.childNodes).filter((n) => n.nodeType === 3)
      .map((n) => n.textContent).join(" ").replace(/\s+/g, " ").trim();
    if (!text) text = (start.innerText || "").split("\n").map((l) => l.trim()).find((l) => l) || "";
    const attrs = {};
    for (const n of ["href", "src", "alt", "placeholder", "aria-label", "title", "name", "for", "data-testid"]) {
      const v = start.getAttribute(n);
      if (v) attrs[n] = cut(v, 200);
    }
    return {
      tag: start.tagName.toLowerCase(), id: start.id || "",
      classes: Array.from(start.classList || []).slice(0, 8), text: cut(text, 120), attrs,
      sources, components, origin: location.origin,
    };
  };
  const block = (e) => { e.preventDefault(); e.stopPropagation(); e.stopImmediatePropagation(); };
  let finish = null;
  const listeners = {
    mousemove: (e) => {
      const el = document.elementFromPoint(e.clientX, e.clientY);
      if (el && el !== current && !el.hasAttribute("data-orvane-pick")) { current = el; highlight(el); }
    },
    scroll: () => { if (current) highlight(current); },
    click: (e) => { block(e); finish(current || e.target); },
    keydown: (e) => { if (e.key === "Escape") { block(e); finish(null); } },
  };
  for (const n of ["mousedown", "mouseup", "pointerdown", "pointerup", "dblclick", "contextmenu"]) listeners[n] = block;
  finish = (el) => {
    for (const n in listeners) window.removeEventListener(n, listeners[n], true);
    box.remove();
    label.remove();
    delete window.__orvanePickCancel;
    resolve(el ? JSON.stringify(describe(el)) : null);
  };
  window.__orvanePickCancel = () => finish(null);
  for (const n in listeners) window.addEventListener(n, listeners[n], true);
}))())JS";

}  // namespace browser
