"""Every host's names of the scale codes against the library's one list
(ORVANDEL_SCALES in src/core/scale_traits.h, its codes the ORVANDEL_*
macros of include/orvandel.h): the tool's maps and choices, Python's codes,
R's names and its gdm() default, the C++ header's enumeration. A scale
added to the list and missed by a host, or a host that spells one
differently, fails here."""

import ast
import re
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]


def read(path):
    return (ROOT / path).read_text()


def macros():
    return {name: int(code) for name, code in
            re.findall(r"#define ORVANDEL_(\w+) (\d+)", read("include/orvandel.h"))}


def library_scales():
    """The list, in its order, as (name, code) pairs."""
    text = read("src/core/scale_traits.h")
    body = re.search(r"#define ORVANDEL_SCALES\(X\)(.*?)\n\n", text, re.S).group(1)
    codes = macros()
    return [(name, codes[macro]) for name, macro in re.findall(r"X\((\w+), ORVANDEL_(\w+)\)", body)]


def test_the_list_names_each_macro_once():
    scales = library_scales()
    assert [name for name, _ in scales] == ["metric", "ordinal", "nominal"]
    assert len({code for _, code in scales}) == len(scales)
    for name, code in scales:
        assert macros()[name.upper()] == code


def test_the_tool():
    # One table of names, which both commands' --scale read; neither spells
    # a list of its own.
    expected = dict(library_scales())
    codes = macros()
    text = read("hosts/cli/src/scale_names.h")
    table = re.search(r"kScaleNames\[\] = \{(.*?)\};", text, re.S).group(1)
    found = [(name, codes[macro]) for name, macro in re.findall(r'\{"(\w+)", ORVANDEL_(\w+)\}', table)]
    assert found == library_scales()
    assert dict(found) == expected
    for source in ("hosts/cli/src/command_gdm.cpp", "hosts/cli/src/command_coefficient.cpp"):
        text = read(source)
        assert "IsMember(scale_choices())" in text and "scale_code(options.scale)" in text, source
        for name, _ in library_scales():
            assert f'{{"{name}", ORVANDEL_' not in text, source
        for choice in re.findall(r'IsMember\(\{([^}]*)\}\)', text):
            assert not set(re.findall(r'"(\w+)"', choice)) & set(expected), source


def test_python():
    text = read("hosts/python/orvandel/_validation.py")
    found = ast.literal_eval(re.search(r"SCALE_CODES = (\{.*?\})", text).group(1))
    assert found == dict(library_scales())


def test_r():
    # R's code of a scale is its position in scale_names.
    text = read("hosts/r/R/scale.R")
    names = re.findall(r'"(\w+)"', re.search(r"scale_names <- c\(([^)]*)\)", text).group(1))
    assert [(name, position + 1) for position, name in enumerate(names)] == library_scales()
    default = re.search(r"^gdm <- function\(x, scale = c\(([^)]*)\)", read("hosts/r/R/gdm.R"), re.M)
    assert re.findall(r'"(\w+)"', default.group(1)) == names


def test_the_cxx_header():
    body = re.search(r"enum class Scale : int \{([^}]*)\}", read("include/orvandel.hpp")).group(1)
    found = [(name, int(code)) for name, code in re.findall(r"(\w+) = (\d+)", body)]
    assert found == library_scales()
