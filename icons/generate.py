#!/usr/bin/env python3
"""Builds the embedded picture set.

The interface and symbol-kind icons are drawn by hand in this folder. The file-type
and folder icons are many small variations of a few shapes, so they are made here from
one table each: a shape, a colour and a short label (or a tiny glyph) drawn in a 3 x 5
pixel font, which stays crisp at 16 px.

Usage: generate.py SOURCE_DIR OUT_DIR
Writes OUT_DIR/files/*.svg and OUT_DIR/assets.qrc, which lists every asset under the
path it is served by.
"""

import os
import sys

# Pixel glyphs, five rows each; "#" is a lit pixel. Letters are 3 wide except the few
# that need more room.
GLYPHS = {
    "A": [".#.", "#.#", "###", "#.#", "#.#"],
    "B": ["##.", "#.#", "##.", "#.#", "##."],
    "C": [".##", "#..", "#..", "#..", ".##"],
    "D": ["##.", "#.#", "#.#", "#.#", "##."],
    "E": ["###", "#..", "##.", "#..", "###"],
    "F": ["###", "#..", "##.", "#..", "#.."],
    "G": [".##", "#..", "#.#", "#.#", ".##"],
    "H": ["#.#", "#.#", "###", "#.#", "#.#"],
    "I": ["###", ".#.", ".#.", ".#.", "###"],
    "J": ["..#", "..#", "..#", "#.#", ".#."],
    "K": ["#.#", "#.#", "##.", "#.#", "#.#"],
    "L": ["#..", "#..", "#..", "#..", "###"],
    "M": ["#...#", "##.##", "#.#.#", "#...#", "#...#"],
    "N": ["#..#", "##.#", "#.##", "#..#", "#..#"],
    "O": [".#.", "#.#", "#.#", "#.#", ".#."],
    "P": ["##.", "#.#", "##.", "#..", "#.."],
    "Q": [".#.", "#.#", "#.#", "##.", ".##"],
    "R": ["##.", "#.#", "##.", "#.#", "#.#"],
    "S": [".##", "#..", ".#.", "..#", "##."],
    "T": ["###", ".#.", ".#.", ".#.", ".#."],
    "U": ["#.#", "#.#", "#.#", "#.#", "###"],
    "V": ["#.#", "#.#", "#.#", "#.#", ".#."],
    "W": ["#...#", "#...#", "#.#.#", "##.##", "#...#"],
    "X": ["#.#", "#.#", ".#.", "#.#", "#.#"],
    "Y": ["#.#", "#.#", ".#.", ".#.", ".#."],
    "Z": ["###", "..#", ".#.", "#..", "###"],
    "0": ["###", "#.#", "#.#", "#.#", "###"],
    "1": [".#.", "##.", ".#.", ".#.", "###"],
    "2": ["##.", "..#", ".#.", "#..", "###"],
    "3": ["##.", "..#", ".#.", "..#", "##."],
    "4": ["#.#", "#.#", "###", "..#", "..#"],
    "5": ["###", "#..", "##.", "..#", "##."],
    "6": [".##", "#..", "###", "#.#", "###"],
    "7": ["###", "..#", ".#.", ".#.", ".#."],
    "8": ["###", "#.#", "###", "#.#", "###"],
    "9": ["###", "#.#", "###", "..#", "##."],
    "+": ["...", ".#.", "###", ".#.", "..."],
    "-": ["...", "...", "###", "...", "..."],
    "#": [".#.#.", "#####", ".#.#.", "#####", ".#.#."],
    "<": ["..#", ".#.", "#..", ".#.", "..#"],
    ">": ["#..", ".#.", "..#", ".#.", "#.."],
    "{": [".##", ".#.", "##.", ".#.", ".##"],
    "}": ["##.", ".#.", ".##", ".#.", "##."],
    "_": ["...", "...", "...", "...", "###"],
    "!": ["#", "#", "#", ".", "#"],
    # Symbols, named in lower case so that they never clash with letters.
    "lock": [".###.", ".#.#.", "#####", "##.##", "#####"],
    "gear": ["#.#.#", ".###.", "##.##", ".###.", "#.#.#"],
    "note": [".####", ".#..#", ".#..#", "##.##", "##.##"],
    "play": ["#...", "##..", "###.", "##..", "#..."],
    "picture": ["#....", "...#.", "..###", ".####", "#####"],
    "key": [".....", "###..", "#.###", "###.#", "....."],
    "check": ["....#", "...##", "#.##.", "###..", ".#..."],
    "down": ["..#..", "..#..", "#####", ".###.", "..#.."],
}

# File-type icons: name -> (shape, colour, label). Shapes: "band" (a page with a
# coloured label band), "lines" (a page with ruled lines), "root" (the open project
# folder). A label is text in capitals or one symbol glyph name.
FILES = {
    "3d": ("band", "#8e7cc3", "3D"),
    "adobe-ai": ("band", "#ff9a00", "AI"),
    "adobe-ps": ("band", "#31a8ff", "PS"),
    "android": ("band", "#3ddc84", "AND"),
    "assembly": ("band", "#b08d62", "ASM"),
    "astro": ("band", "#ff5d01", "AST"),
    "audio": ("band", "#c678dd", "note"),
    "bash": ("band", "#89e051", "SH"),
    "batch": ("band", "#c1f12e", "BAT"),
    "benchmark": ("band", "#f0b429", "BM"),
    "binary": ("band", "#9aa0a6", "BIN"),
    "bun-lock": ("band", "#fbf0df", "lock"),
    "c-header": ("band", "#a8b9cc", "H"),
    "c": ("band", "#5c9bd6", "C"),
    "cargo-lock": ("band", "#dea584", "lock"),
    "cargo": ("band", "#dea584", "CRG"),
    "certificate": ("band", "#e8b34a", "CRT"),
    "changelog": ("band", "#7fb069", "CL"),
    "clojure": ("band", "#63b132", "CLJ"),
    "cmake": ("band", "#e6504a", "CMK"),
    "code-of-conduct": ("band", "#e06c75", "COC"),
    "codeowners": ("band", "#9b8ee8", "OWN"),
    "config": ("band", "#9aa5b1", "gear"),
    "contributing": ("band", "#56b6c2", "CTR"),
    "cpp-header": ("band", "#f34b7d", "H++"),
    "cpp": ("band", "#f34b7d", "C++"),
    "csharp": ("band", "#b36bb0", "C#"),
    "css": ("band", "#4d8ef7", "CSS"),
    "csv": ("band", "#52b788", "CSV"),
    "darklua": ("band", "#7c6ff0", "DL"),
    "dart": ("band", "#00b4ab", "DRT"),
    "database": ("band", "#e0a458", "DB"),
    "diff": ("band", "#8fbf7f", "+-"),
    "docker-compose": ("band", "#2496ed", "DC"),
    "docker-ignore": ("band", "#6b8fa8", "DI"),
    "docker": ("band", "#2496ed", "DKR"),
    "editorconfig": ("band", "#e0e0e0", "EC"),
    "elixir": ("band", "#a074c4", "EX"),
    "env": ("band", "#ecd53f", "ENV"),
    "envrc": ("band", "#d4b93c", "RC"),
    "erlang": ("band", "#d05ab0", "ERL"),
    "eslint": ("band", "#7c6ff0", "ES"),
    "exe": ("band", "#60a5fa", "EXE"),
    "figma": ("band", "#f24e1e", "FIG"),
    "file": ("lines", "#9aa0a6", ""),
    "font": ("band", "#e5e5e5", "FNT"),
    "foreman": ("band", "#c0a070", "FM"),
    "fsharp": ("band", "#378bba", "F#"),
    "git": ("band", "#f05033", "GIT"),
    "gleam": ("band", "#ffaff3", "GLM"),
    "go-mod": ("band", "#00add8", "MOD"),
    "go": ("band", "#00add8", "GO"),
    "graphql": ("band", "#e10098", "GQL"),
    "haskell": ("band", "#a68bd6", "HS"),
    "html": ("band", "#e34c26", "<>"),
    "image": ("band", "#4fb0c6", "picture"),
    "java-jar": ("band", "#e76f00", "JAR"),
    "java": ("band", "#e76f00", "JAV"),
    "javascript-react": ("band", "#61dafb", "JSX"),
    "javascript-test": ("band", "#f7df1e", "JST"),
    "javascript": ("band", "#f7df1e", "JS"),
    "json": ("band", "#cbcb41", "{}"),
    "julia": ("band", "#a270c4", "JL"),
    "jupyter": ("band", "#f37726", "IPY"),
    "just": ("band", "#c9a66b", "JF"),
    "kdl": ("band", "#ffb86c", "KDL"),
    "key": ("band", "#e8c547", "key"),
    "kotlin": ("band", "#a97bff", "KT"),
    "latex": ("band", "#4fb3a9", "TEX"),
    "less": ("band", "#5a8fd6", "LES"),
    "lib": ("band", "#9aa0a6", "LIB"),
    "license": ("band", "#d9b44a", "LIC"),
    "lisp": ("band", "#c065db", "LSP"),
    "lock": ("band", "#9aa0a6", "lock"),
    "log": ("band", "#8a9199", "LOG"),
    "lua-check": ("band", "#5b7fe0", "CHK"),
    "lua-client": ("band", "#5b7fe0", "CLI"),
    "lua-server": ("band", "#5b7fe0", "SRV"),
    "lua-test": ("band", "#5b7fe0", "TST"),
    "lua": ("band", "#5b7fe0", "LUA"),
    "luau-check": ("band", "#00a2ff", "CHK"),
    "luau-client": ("band", "#00a2ff", "CLI"),
    "luau-config": ("band", "#00a2ff", "CFG"),
    "luau-server": ("band", "#00a2ff", "SRV"),
    "luau-test": ("band", "#00a2ff", "TST"),
    "luau": ("band", "#00a2ff", "LU"),
    "macos": ("band", "#c0c0c0", "MAC"),
    "makefile": ("band", "#9ab0b8", "MK"),
    "mantle": ("band", "#c9a0dc", "MTL"),
    "markdown-mdx": ("band", "#f9ac00", "MDX"),
    "markdown": ("band", "#519aba", "MD"),
    "midi": ("band", "#d5a6bd", "MID"),
    "moonwave": ("band", "#8e7cc3", "MW"),
    "ms-excel": ("band", "#21a366", "X"),
    "ms-powerpoint": ("band", "#d24726", "P"),
    "ms-word": ("band", "#2b7cd3", "W"),
    "nim": ("band", "#ffe953", "NIM"),
    "nix-lock": ("band", "#7ebae4", "lock"),
    "nix": ("band", "#7ebae4", "NIX"),
    "npm-lock": ("band", "#cb3837", "lock"),
    "npm": ("band", "#cb3837", "NPM"),
    "ocaml": ("band", "#ef7a08", "ML"),
    "odin": ("band", "#3882d2", "ODN"),
    "org": ("band", "#77aa99", "ORG"),
    "package-json": ("band", "#8bc34a", "PKG"),
    "pdf": ("band", "#e5252a", "PDF"),
    "perl": ("band", "#6b7bd1", "PL"),
    "pesde-lock": ("band", "#f5a623", "lock"),
    "pesde": ("band", "#f5a623", "PSD"),
    "php": ("band", "#777bb4", "PHP"),
    "pnpm-lock": ("band", "#f9ad00", "lock"),
    "poetry-lock": ("band", "#60a5fa", "lock"),
    "powershell": ("band", "#4a90d9", "PS>"),
    "prettier": ("band", "#c596c7", "PR"),
    "prisma": ("band", "#5a67d8", "PRI"),
    "properties": ("band", "#9aa5b1", "INI"),
    "proto": ("band", "#4a9fd5", "PRO"),
    "python-compiled": ("band", "#5a8fd0", "PYC"),
    "python-config": ("band", "#ffd43b", "CFG"),
    "python": ("band", "#4b8bbe", "PY"),
    "r": ("band", "#4a8fe0", "R"),
    "readme": ("band", "#42a5f5", "RD"),
    "release": ("band", "#7cb342", "REL"),
    "roblox": ("band", "#e84c3d", "RBX"),
    "rojo": ("band", "#e84c3d", "RJ"),
    "rokit": ("band", "#d9a05b", "RK"),
    "root_open": ("root", "#d47a5a", ""),
    "ruby-gem-lock": ("band", "#cc342d", "lock"),
    "ruby-gem": ("band", "#cc342d", "GEM"),
    "ruby": ("band", "#cc342d", "RB"),
    "rust-config": ("band", "#dea584", "gear"),
    "rust": ("band", "#dea584", "RS"),
    "sass": ("band", "#cd6799", "SAS"),
    "scala": ("band", "#dc322f", "SC"),
    "security": ("band", "#e06c75", "SEC"),
    "shader": ("band", "#5686a5", "SHD"),
    "solidity": ("band", "#b48a6e", "SOL"),
    "stylua-ignore": ("band", "#8c8cff", "SI"),
    "stylua": ("band", "#8c8cff", "STY"),
    "svelte": ("band", "#ff3e00", "SV"),
    "svg": ("band", "#ffb13b", "SVG"),
    "swift": ("band", "#f05138", "SW"),
    "terraform": ("band", "#9a6ae0", "TF"),
    "text": ("lines", "#c3c8cf", ""),
    "todo": ("band", "#f2c94c", "check"),
    "toml": ("band", "#c57b57", "TML"),
    "typescript-config": ("band", "#3178c6", "TSC"),
    "typescript-def": ("band", "#3178c6", "DTS"),
    "typescript-react": ("band", "#3178c6", "TSX"),
    "typescript-test": ("band", "#3178c6", "TST"),
    "typescript": ("band", "#3178c6", "TS"),
    "typst": ("band", "#239dad", "TYP"),
    "url": ("band", "#4aa3df", "URL"),
    "uv": ("band", "#de5fe9", "UV"),
    "v": ("band", "#5d87bf", "V"),
    "verilog": ("band", "#b2b7f8", "VL"),
    "video": ("band", "#e57373", "play"),
    "vim": ("band", "#3bb36a", "VIM"),
    "vue": ("band", "#41b883", "VUE"),
    "wally": ("band", "#d1a35a", "WLY"),
    "web-assembly": ("band", "#7d6ff0", "WA"),
    "xaml": ("band", "#2b8fd6", "XAM"),
    "xml": ("band", "#e37933", "XML"),
    "yaml": ("band", "#e0534a", "YML"),
    "yarn-lock": ("band", "#2c8ebb", "lock"),
    "zig": ("band", "#f7a41d", "ZIG"),
    "zip": ("band", "#c9a15a", "ZIP"),
}

# The plain folder, then named folders: name -> (colour, label). Each gets a closed and
# an open picture.
PLAIN_FOLDER = "#8aa4c8"
FOLDERS = {
    "android": ("#3ddc84", "AND"),
    "api": ("#f78c6c", "API"),
    "assets": ("#ffcb6b", "AST"),
    "audio": ("#c678dd", "note"),
    "benchmark": ("#f0b429", "BM"),
    "cargo": ("#dea584", "CRG"),
    "client": ("#82aaff", "CLI"),
    "components": ("#c792ea", "CMP"),
    "config": ("#9aa5b1", "gear"),
    "controllers": ("#f78c6c", "CTL"),
    "core": ("#ff5370", "COR"),
    "coverage": ("#c3e88d", "COV"),
    "database": ("#e0a458", "DB"),
    "debug": ("#ff5370", "DBG"),
    "devcontainer": ("#2496ed", "DEV"),
    "direnv": ("#ecd53f", "ENV"),
    "dist": ("#a0a0a0", "DST"),
    "docker": ("#2496ed", "DKR"),
    "docs": ("#42a5f5", "DOC"),
    "download": ("#89ddff", "down"),
    "examples": ("#c3e88d", "EX"),
    "fonts": ("#e5e5e5", "FNT"),
    "git": ("#f05033", "GIT"),
    "github": ("#c0c0c0", "GH"),
    "gitlab": ("#fc6d26", "GL"),
    "hooks": ("#b39ddb", "HK"),
    "husky": ("#5c9ded", "HSK"),
    "images": ("#4fb0c6", "picture"),
    "include": ("#a8b9cc", "INC"),
    "intellij": ("#fe2857", "IJ"),
    "layouts": ("#80cbc4", "LAY"),
    "lib": ("#9fa8da", "LIB"),
    "linux": ("#f0c674", "LNX"),
    "locales": ("#80deea", "I18"),
    "luau": ("#00a2ff", "LU"),
    "lune": ("#8aa4ff", "LN"),
    "macos": ("#c0c0c0", "MAC"),
    "middleware": ("#ffab91", "MW"),
    "mocks": ("#b0bec5", "MCK"),
    "nix": ("#7ebae4", "NIX"),
    "node": ("#8bc34a", "NM"),
    "packages": ("#ce93d8", "PKG"),
    "plugins": ("#a5d6a7", "PLG"),
    "private": ("#ef9a9a", "lock"),
    "public": ("#80cbc4", "PUB"),
    "roblox": ("#e84c3d", "RBX"),
    "routes": ("#ffcc80", "RT"),
    "sass": ("#cd6799", "SAS"),
    "scripts": ("#c5e1a5", ">_"),
    "security": ("#e06c75", "SEC"),
    "server": ("#82aaff", "SRV"),
    "shared": ("#b39ddb", "SHR"),
    "src": ("#64b5f6", "SRC"),
    "styles": ("#f48fb1", "CSS"),
    "svg": ("#ffb13b", "SVG"),
    "temp": ("#90a4ae", "TMP"),
    "templates": ("#ffd180", "TPL"),
    "tests": ("#81c784", "check"),
    "themes": ("#ce93d8", "THM"),
    "types": ("#5b9be0", "TYP"),
    "utils": ("#a1887f", "UTL"),
    "video": ("#e57373", "play"),
    "views": ("#80cbc4", "VW"),
    "vscode": ("#3ea6ff", "VSC"),
    "windows": ("#4fc3f7", "WIN"),
    "workflows": ("#f48fb1", "WF"),
}

LABEL_WIDTH_LIMIT = 14


def rgb(colour):
    return tuple(int(colour[i : i + 2], 16) for i in (1, 3, 5))


def shade(colour, factor):
    """The colour scaled toward black (factor < 1) or white (factor > 1)."""
    r, g, b = rgb(colour)
    if factor <= 1:
        r, g, b = (round(c * factor) for c in (r, g, b))
    else:
        t = factor - 1
        r, g, b = (round(c + (255 - c) * t) for c in (r, g, b))
    return "#%02x%02x%02x" % (r, g, b)


def ink_on(colour):
    """Dark ink on light colours, white ink on dark ones."""
    r, g, b = rgb(colour)
    luminance = (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255
    return "#1b1b1b" if luminance > 0.5 else "#ffffff"


def label_glyphs(label):
    if label in GLYPHS and len(label) > 1:
        return [GLYPHS[label]]
    return [GLYPHS[c] for c in label]


def label_pixels(label, top, ink):
    """The label as one path of unit squares, centred on x = 8."""
    glyphs = label_glyphs(label)
    width = sum(len(g[0]) for g in glyphs) + len(glyphs) - 1
    if width > LABEL_WIDTH_LIMIT:
        raise SystemExit(f"label {label!r} is {width} pixels wide")
    x = 8 - (width + 1) // 2
    cells = []
    for glyph in glyphs:
        for row, line in enumerate(glyph):
            for col, pixel in enumerate(line):
                if pixel == "#":
                    cells.append(f"M{x + col} {top + row}h1v1h-1z")
        x += len(glyph[0]) + 1
    return f'<path fill="{ink}" d="{"".join(cells)}"/>'


def svg(body):
    return (
        '<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" '
        f'viewBox="0 0 16 16">{body}</svg>\n'
    )


PAGE = "M3.5 1.5H9.5L12.5 4.5V14.5H3.5Z"
FOLD = "M9.5 1.5V4.5H12.5"


def page_with_band(colour, label):
    return svg(
        f'<path d="{PAGE}" fill="{colour}" fill-opacity="0.16" stroke="{colour}"/>'
        f'<path d="{FOLD}" fill="none" stroke="{colour}" stroke-linejoin="round"/>'
        f'<rect x="1" y="8" width="14" height="7" rx="1.5" fill="{colour}"/>'
        + label_pixels(label, 9, ink_on(colour))
    )


def page_with_lines(colour):
    rules = "M5.5 7.5H10.5M5.5 9.5H10.5M5.5 11.5H9"
    return svg(
        f'<path d="{PAGE}" fill="{colour}" fill-opacity="0.16" stroke="{colour}" '
        'stroke-linejoin="round"/>'
        f'<path d="{FOLD}" fill="none" stroke="{colour}" stroke-linejoin="round"/>'
        f'<path d="{rules}" fill="none" stroke="{colour}"/>'
    )


FOLDER_BACK = "M1.5 13V4.5A1 1 0 0 1 2.5 3.5H6L7.5 5H13.5A1 1 0 0 1 14.5 6V13"
FOLDER_BODY = (
    "M1.5 4.5A1 1 0 0 1 2.5 3.5H6L7.5 5H13.5A1 1 0 0 1 14.5 6V13.5"
    "A1 1 0 0 1 13.5 14.5H2.5A1 1 0 0 1 1.5 13.5Z"
)
FOLDER_FLAP = "M1.5 14.5L3.2 8.2A1 1 0 0 1 4.2 7.5H15.2L13.2 14.5Z"


def folder(colour, label, is_open):
    edge = shade(colour, 0.7)
    if is_open:
        body = (
            f'<path d="{FOLDER_BACK}Z" fill="{shade(colour, 0.6)}" stroke="{edge}" '
            'stroke-linejoin="round"/>'
            f'<path d="{FOLDER_FLAP}" fill="{colour}" stroke="{edge}" stroke-linejoin="round"/>'
        )
        top = 9
    else:
        body = f'<path d="{FOLDER_BODY}" fill="{colour}" stroke="{edge}" stroke-linejoin="round"/>'
        top = 7
    if label:
        body += label_pixels(label, top, ink_on(colour))
    return svg(body)


def file_icon(shape, colour, label):
    if shape == "band":
        return page_with_band(colour, label)
    if shape == "lines":
        return page_with_lines(colour)
    if shape == "root":
        return folder(colour, "", True)
    raise SystemExit(f"unknown shape {shape}")


def generated_files():
    """(name, svg text) of every generated picture."""
    out = [(name, file_icon(*entry)) for name, entry in FILES.items()]
    out.append(("folder", folder(PLAIN_FOLDER, "", False)))
    out.append(("folder_open", folder(PLAIN_FOLDER, "", True)))
    for name, (colour, label) in FOLDERS.items():
        out.append((f"folder_{name}", folder(colour, label, False)))
        out.append((f"folder_{name}_open", folder(colour, label, True)))
    return out


def write_if_changed(path, text):
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def drawn_icons(source):
    """Paths (relative to source) of the hand-drawn icons."""
    found = []
    for folder_name in ("", "kinds"):
        base = os.path.join(source, folder_name)
        for entry in sorted(os.listdir(base)):
            if entry.endswith(".svg"):
                found.append(os.path.join(folder_name, entry) if folder_name else entry)
    return found


def main():
    source, out = sys.argv[1], sys.argv[2]
    files_dir = os.path.join(out, "files")
    os.makedirs(files_dir, exist_ok=True)
    entries = []
    for name, text in generated_files():
        path = os.path.join(files_dir, name + ".svg")
        write_if_changed(path, text)
        entries.append((f"icons/files/{name}.svg", path))
    for rel in drawn_icons(source):
        entries.append((f"icons/{rel}", os.path.join(source, rel)))
    entries.append(("icons/files/LICENSE", os.path.join(source, "LICENSE")))
    lines = ["<!DOCTYPE RCC>", '<RCC version="1.0">', '<qresource prefix="/">']
    for alias, path in sorted(entries):
        lines.append(f'  <file alias="{alias}">{os.path.abspath(path)}</file>')
    lines += ["</qresource>", "</RCC>", ""]
    # Always rewritten: it is the build's record that this step ran.
    with open(os.path.join(out, "assets.qrc"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
