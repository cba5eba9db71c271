"""Tests of the schema-table reader of the binding generator."""

import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools"))

from bindgen import emit_classes as E  # noqa: E402
from bindgen import names as N  # noqa: E402
from bindgen import schema as S  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import checklib  # noqa: E402

HEADER = """\
namespace demo
label ooxml/demo
ns 1000 r http://example.com/rel
ns 1001 - http://example.com/main
elements 1001
"""


def parse(body):
    return S.parse(HEADER + textwrap.dedent(body), "demo.schema")


def compile_errors(files):
    """What the C++ compiler says of emitted files (path -> text) compiled
    against the runtime's headers, or "" when they compile: the texts the
    tests look for in the emitted code must be the runtime's own."""
    cxx = os.environ.get("CELVO_CXX") or shutil.which("c++")
    if not cxx:
        return "no C++ compiler (set CELVO_CXX)"
    with tempfile.TemporaryDirectory() as tmp:
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(tmp, path)), exist_ok=True)
            with open(os.path.join(tmp, path), "w", encoding="utf-8") as f:
                f.write(text)
        sources = [os.path.join(tmp, p) for p in files if p.endswith(".cpp")]
        r = subprocess.run([cxx, "-std=c++17", "-fsyntax-only", "-Wall", "-Werror", "-I", tmp,
                            "-I", os.path.join(ROOT, "xmlbind"), "-I", os.path.join(ROOT, "engine")] + sources,
                           capture_output=True, text=True, timeout=300)
        return "" if r.returncode == 0 else r.stderr[:4000]


def check_reads_refused(test, emitted, allowed, reads, params, refusal):
    """The emitted files compile with the code `allowed`, and each of the
    reads, returned by a function of the parameters `params` ("demo::c_A&
    a"), does not: the compiler says `refusal` (a regular expression), the
    holder's refusal, not a fault of the test's code."""
    header, source = emitted
    files = {"ooxml/demo.h": header, "demo.cpp": source}
    test.assertEqual("", compile_errors(dict(files, **{"use.cpp": textwrap.dedent(allowed)})))
    names = [p.split("&")[-1].strip() for p in params.split(",")]
    # Each read is compiled with the header alone: the emitted source was
    # compiled once above, and compiling it again for every read would
    # make most of this test's time.
    for read in reads:
        with test.subTest(read=read):
            use = '#include "ooxml/demo.h"\nbool use(%s)\n{\n%s    return %s;\n}\n' % (
                params, "".join("    (void)%s;\n" % n for n in names), read)
            test.assertRegex(compile_errors({"ooxml/demo.h": header, "use.cpp": use}), refusal)


class ErrorTable(unittest.TestCase):
    """Faulty tables are refused with the line of the fault."""

    CASES = [
        # (table body, line of the fault, part of the message)
        ("class A\n  attr x nosuch\n", 7, "unknown simple type 'nosuch'"),
        ("class A\n  child x B\n", 7, "unknown type 'B'"),
        ("class A\n  attr x string\n  attr x uint\n", 8, "given twice"),
        ("class A\n  attr x string required default=a\n", 7, "no default"),
        ("class A\n  attr x string required absent=warn\n", 7, "absent=warn applies"),
        ("class A\n  attr x uint acted-on absent=warn\n", 7, "absent=warn applies"),
        ("class A\n  attr x string absent=warn\n", 7, "absent=warn applies"),
        ("class A\n  attr x string required acted-on absent=refuse\n", 7, "absent takes the value warn"),
        ("class A\n  attr x uint default=-1\n", 7, "not a value of uint"),
        ("class A\n  attr x uint default=4294967296\n", 7, "not a value of uint"),
        ("class A\n  attr x bool default=yes\n", 7, "not a value of bool"),
        ("simple E string check=v\n  enum a b\nclass A\n  attr x E default=c\n", 9, "not a value of E"),
        ("simple E string\n  enum a b\n", 6, "needs check="),
        ("simple E string check=v\n  enum a a\n", 7, "given twice"),
        ("simple E uint check=v\n  enum 1 2\n", 6, "kept as strings"),
        ("simple E string check=v\n", 6, "nothing to check"),
        ("simple E uint length=2\n", 6, "strings and hexBinary"),
        ("simple E uint min=-1\n", 6, "outside the range"),
        ("simple E double forms=double\n", 6, "applies to integers"),
        ("simple E uint forms=decimal\n", 6, "applies to integers"),
        ("simple E nosuch\n", 6, "unknown base type"),
        ("class A\n  attr q:x string\n", 7, "prefix 'q'"),
        ("class A\n  child x A 0..0\n", 7, "bad occurrence"),
        ("class A\n  child x A 3..2\n", 7, "bad occurrence"),
        ("class A\n  child x A ? create\n", 7, "exactly once"),
        ("class A\n  use G * create\ngroup G\n  child x A\n", 7, "exactly once"),
        ("class A\n  child a B\n  child a B\nclass B\n", 8, "given twice"),
        ("class A\n  child a B\n  sequence *\n    child a B\nclass B\n", 9, "stands twice"),
        ("class A\n  child x string\n  attr y string\n", 8, "before the content"),
        ("class A\n  text string\n  child x B\nclass B\n", 6, "text or child elements"),
        ("class A\n  use B\nclass B\n", 7, "not a group"),
        ("class A\n  child b G\ngroup G\n  child x A\n", 7, "is a group"),
        ("group G\n  attr x string\n", 6, "elements only"),
        ("class A\n  choice\n    alt any\n    alt x A\n", 7, "comes last"),
        ("class A\n  choice\n    alt any all\n    alt x A\n", 7, "comes last"),
        ("class A\nroot q:top A c_top\n", 7, "prefix 'q'"),
        ("class A\nroot top A c_top attributes=wide\n", 7, "lines or inline"),
        ("class A\n  any ? namespace=mine\n", 7, "other or any"),
        ("class A\n  choice\n    alt x A\n    alt x A\n", 9, "given twice"),
        ("class A base=B\nclass B base=A\n", 6, "extends itself"),
        ("class A base=A\n", 6, "extends itself"),
        ("group G\n  use H ?\ngroup H\n  child x A\n  use G *\nclass A\n", 6, "holds itself"),
        ("group G\n  sequence *\n    child x A\n    use G\nclass A\n", 6, "holds itself"),
        ("class A\n  choice\n    child x A\n", 8, "alt lines"),
        ("class A\n  choice\n", 7, "an empty choice"),
        ("class A\n  child x A 1 create\n", 6, "creates itself"),
        ("class A\n  use G 1 create\ngroup G\n  child x A 1 create\n", 6, "creates itself"),
        ("class A\n  attr class string\n", 7, "not a C++ identifier"),
        ("class A hook=everything\n", 6, "unknown hook"),
        ("class A alloc=take\n", 6, "names two functions"),
        ("class A alloc=take,give,keep\n", 6, "names two functions"),
        ("class A alloc=take(),give\n", 6, "names two functions"),
        ("group G alloc=take,give\n  child x A\nclass A\n", 6, "no object of its own"),
        ("class A empty=maybe\n", 6, "allow or deny"),
        ("class A\nclass A\n", 7, "defined twice"),
        ("root a B c_a\n", 6, "unknown class type 'B'"),
        ("group G\n  child x A\nclass A\nroot a G c_a\n", 9, "needs an element type"),
        ("class A\nroot a A c_A\n", 7, "clashes"),
        ("frobnicate\n", 6, "unknown statement"),
        ("class A\n  attr x string\n\tattr y string\n", 8, "tabs"),
        ('class A\n  attr x string default="open\n', 7, "cannot split"),
        ("class A\n  sequence ?\n    child a B 1\nclass B\n", 7, "needs an inner class"),
        ("class A\n  choice\n    alt x A *\n", 8, "alt needs"),
        ("class A\n  attr x string acted-on\n", 7, "acted-on applies"),
        ("class A\n  child x uint acted-on\n", 7, "acted-on applies"),
        ("class A\n  text uint acted-on\n", 7, "acted-on applies"),
        ("class A\n  child x A acted-on\n", 7, "acted-on applies"),
    ]

    def test_faults(self):
        for body, line, text in self.CASES:
            with self.subTest(body=body):
                with self.assertRaises(S.SchemaError) as cm:
                    parse(body)
                self.assertIn(text, cm.exception.message)
                self.assertEqual(line, cm.exception.line)

    def test_header_faults(self):
        cases = [
            ("label x\nns 1000 - http://a\nelements 1000\n", "no namespace line"),
            ("namespace a\nns 1000 - http://a\nelements 1000\n", "no label line"),
            ("namespace a\nlabel x\nns 1000 - http://a\n", "no elements line"),
            ("namespace a\nlabel x\nns 1000 - http://a\nelements 1001\n", "not in the table"),
            ("namespace a\nlabel x\nns 999 - http://a\nelements 999\n", "start at 1000"),
            ("namespace a\nlabel x\nns 1000 - http://a\nns 1001 - http://b\nelements 1000\n", "repeats"),
            ("namespace a\nnamespace b\n", "given twice"),
            ("namespace class\n", "C++ identifier"),
            ("  attr x string\n", "outside a definition"),
        ]
        for text, msg in cases:
            with self.subTest(text=text):
                with self.assertRaises(S.SchemaError) as cm:
                    S.parse(text, "h.schema")
                self.assertIn(msg, cm.exception.message)


class ModelTable(unittest.TestCase):
    def test_occurrences(self):
        cases = [("?", 0, 1), ("1", 1, 1), ("*", 0, S.UNBOUNDED), ("+", 1, S.UNBOUNDED),
                 ("2..4", 2, 4), ("0..*", 0, S.UNBOUNDED), ("3..3", 3, 3)]
        for text, lo, hi in cases:
            with self.subTest(text=text):
                o = S.parse_occurs(text, "x", 1)
                self.assertEqual((lo, hi), (o.min, o.max))

    def test_content_kind_and_empty_rule(self):
        s = parse("""\
            class Attrs
              attr a string
            class Text
              text string
            class Opt
              child a Attrs
              child b Attrs *
            class Req
              child a Attrs
              child b Attrs +
            class ReqAllowed empty=allow
              child b Attrs +
            class OptDenied empty=deny
              child b Attrs *
            class OptSeq
              sequence
                child a Attrs
            class RepSeq
              sequence +
                child a Attrs
            class RepSeqReq
              sequence +
                child a Attrs 1
            class ChoiceOpt
              choice ?
                alt a Attrs
            class ChoiceOfOptional
              choice +
                alt a Attrs ?
                alt b Attrs
            class ChoiceOfRequired
              choice +
                alt a Attrs
                alt b Attrs
            group AllOptional
              child a Attrs
            class UsesOptional
              use AllOptional 1
            group OneRequired
              child a Attrs 1
            class UsesRequired
              use OneRequired 1
            class AnyOne
              any 1
            """)
        expect = {
            "Attrs": ("empty", True), "Text": ("simple", True), "Opt": ("complex", True),
            "Req": ("complex", False), "ReqAllowed": ("complex", True),
            "OptDenied": ("complex", False), "OptSeq": ("complex", True),
            "RepSeq": ("complex", True), "RepSeqReq": ("complex", False),
            "ChoiceOpt": ("complex", True),
            "ChoiceOfOptional": ("complex", True), "ChoiceOfRequired": ("complex", False),
            "UsesOptional": ("complex", True), "UsesRequired": ("complex", False),
            "AnyOne": ("complex", False),
        }
        for name, (content, empty) in expect.items():
            with self.subTest(name=name):
                c = s.classes[name]
                self.assertEqual(content, c.content)
                self.assertEqual(empty, c.may_be_empty)

    def test_inner_classes(self):
        s = parse("""\
            class Item
            class Owner
              sequence +
                child item Item
              choice *
                alt x Item
                alt y empty
                alt any
            class Named
              choice * inner=c_special item="{anonymous compositor}" none=silent
                alt a Item
            class Single
              choice
                alt a Item
                alt b Item
            """)
        owner = s.classes["Owner"]
        self.assertEqual(["c_inner_Owner", "c_inner_Owner_2"], [c.cpp_name for c in owner.inner_classes])
        seq, ch = owner.particles
        self.assertIs(seq.inner, owner.inner_classes[0])
        self.assertEqual(["element"], [p.kind for p in seq.inner.particles])
        alts = ch.inner.particles[0].alts
        self.assertEqual(["class", "empty", "any"], [a.kind for a in alts])
        named = s.classes["Named"].inner_classes[0]
        self.assertEqual("c_c_special", named.cpp_name)
        self.assertEqual("{anonymous compositor}", named.particles[0].item)
        self.assertEqual("silent", named.particles[0].none)
        single = s.classes["Single"]
        self.assertEqual([], single.inner_classes)
        self.assertEqual("choice", single.particles[0].kind)
        # The inner classes follow their owner in the class order.
        self.assertEqual(["c_Item", "c_Owner", "c_inner_Owner", "c_inner_Owner_2", "c_Named",
                          "c_c_special", "c_Single"], [c.cpp_name for c in s.all_classes()])

    def test_attributes(self):
        s = parse("""\
            simple Hex2 hexBinary length=2
            simple Small uint min=1 maxExclusive=10
            class A keep-attributes item=Special
              attr name string required
              attr r:id string required
              attr xml:space string
              attr flag bool default=true
              attr two Hex2
              attr n Small default=5 member=count
            """)
        a = s.classes["A"]
        self.assertTrue(a.keep_attributes)
        self.assertEqual("Special", a.error_item)
        rows = [(x.qname, x.ns, x.local, x.member, x.required, x.default, x.type.name) for x in a.attrs]
        self.assertEqual([
            ("name", 1, "name", "name", True, None, "string"),
            ("r:id", 1000, "id", "id", True, None, "string"),
            ("xml:space", 2, "space", "space", False, None, "string"),
            ("flag", 1, "flag", "flag", False, "true", "bool"),
            ("two", 1, "two", "two", False, None, "Hex2"),
            ("n", 1, "n", "count", False, "5", "Small"),
        ], rows)
        self.assertEqual(["name", "r:id"], [x.qname for x in a.required_attrs()])
        small = s.simple_types["Small"]
        self.assertEqual(("1", True), small.min)
        self.assertEqual(("10", False), small.max)
        self.assertEqual(2, s.simple_types["Hex2"].length)

    def test_pattern_kept_as_written(self):
        s = parse("""\
            simple P string check=validate_p
              pattern ("a b"|[#\\p{IsBasicLatin}]) # not a comment
            """)
        self.assertEqual(['("a b"|[#\\p{IsBasicLatin}]) # not a comment'], s.simple_types["P"].patterns)

    def test_quoted_values_and_comments(self):
        s = parse("""\
            # a comment
            simple E string check=validate_e
              enum "two words" plain
            class A
                # an indented comment
              attr e E default="two words"
            """)
        self.assertEqual(["two words", "plain"], s.simple_types["E"].enum)
        self.assertEqual("two words", s.classes["A"].attrs[0].default)


class NamesTable(unittest.TestCase):
    def test_cpp_string(self):
        cases = [("abc", '"abc"'), ('a"b', '"a\\"b"'), ("a\\b", '"a\\\\b"'), ("??=", '"\\?\\?="'),
                 ("\u00e9", '"\\303\\251"'), ("", '""')]
        for text, literal in cases:
            with self.subTest(text=text):
                self.assertEqual(literal, N.cpp_string(text))

    def test_specs_one_per_type_and_default(self):
        s = parse("""\
            class A
              attr a bool default=false acted-on
              attr b bool default=true acted-on
              attr c bool default=false acted-on
              attr d bool acted-on
              attr e double default=0.001
              attr f bool default=false
            """)
        # (A boolean the engine only carries is kept as read: a spec apart.)
        # (A number the engine does not act on keeps a text that is none of
        # its values aside: a spec apart too.)
        self.assertEqual(["spec_bool_d_false", "spec_bool_d_true", "spec_bool", "spec_double_d_0_001_aside",
                          "spec_bool_d_false_kept"], list(N.specs_of(s)))
        # A type with values has a spec of its carried uses (kept when none
        # of them) and one of the uses the engine acts on.
        s = parse("""\
            simple E string check=v
              enum a b
            class A
              attr a E
              attr b E acted-on
              attr c E default=a
            """)
        self.assertEqual(["spec_E_kept", "spec_E", "spec_E_d_a_kept"], list(N.specs_of(s)))


class EmitTable(unittest.TestCase):
    """What the C++ emitter cannot express yet is refused by name, never
    emitted wrongly."""

    CASES = [
        ("class A\n  attr clone string\n", "taken by the class"),
        ("class A\n  attr set_x string\n", "taken by the class"),
        ("class A\n  attr unset_x string\n", "taken by the class"),
        ("simple L string list\nclass A\n  child t L *\n", "list type"),
        ("class B\nclass A base=B\n  attr x string\nclass C base=A\n  attr x string\n", "share a name"),
        # A pattern is checked by a function of the runtime: one without
        # stops the build, not a load.
        ("simple P string check=validate_p\n  pattern [a-z]+\nclass A\n  attr p P\n",
         "no checker of the pattern [a-z]+"),
        # A list of values the engine would only carry has no holder that
        # keeps its items as read.
        ("simple L string list check=v\n  enum a b\nclass A\n  attr l L\n", "a list of values or patterns"),
        # A boolean the engine only carries keeps a text that is none of a
        # boolean's aside in its object, by its attribute's name.
        ("class A\n  child b bool\n", "a boolean the engine only carries is an attribute"),
        ("class A\n  text bool\n", "a boolean the engine only carries is an attribute"),
        ("class A\n  choice\n    alt b bool\n", "a boolean the engine only carries is an attribute"),
        # The reader notes the positions it read in one word of 64 bits.
        ("class A\n" + "".join("  child c%d A\n" % i for i in range(65)), "64 positions at the most"),
    ]

    def test_refused(self):
        for body, text in self.CASES:
            with self.subTest(body=body):
                with self.assertRaises(S.SchemaError) as cm:
                    E.emit(parse(body), "demo.schema", "ooxml/demo.h")
                self.assertIn(text, cm.exception.message)

    # (table body, texts of the header, texts of the source)
    FEATURES = [
        ("class A keep-elements\n  child x A\n", [], ["nimb::cls_may_be_empty | nimb::cls_keep_unknown_elements"]),
        # A required child the engine acts on (as a worksheet's sheet data),
        # made by the constructor.
        ("class B\nclass A\n  child x B 1 create acted-on\n", [],
         ['nimb::child_kind::single, 1, 1, nimb::member<&c_A::x>, nimb::create_object<c_B>, nullptr, nullptr, 0, '
          'nullptr, false},', "c_A::c_A()\n{\n    x.get();\n}"]),
        ("class B\nclass A\n  sequence *\n    child x B\n    child y B\n",
         ["class c_inner_A : public nimb::c_binding_t<c_inner_A>", "nimb::ct_complex_multi<c_inner_A> inner_A;"],
         ['nimb::child_kind::group_list, 0, 0, nimb::member<&c_A::inner_A>, nimb::create_object<c_inner_A>, '
          'nullptr, nullptr, 0, c_inner_A::desc, false}']),
        ("class B\ngroup G\n  child x B 1\nclass A\n  use G ?\n  use G * member=more\n",
         ["nimb::ct_complex_optional<c_G> G;", "nimb::ct_complex_multi<c_G> more;", "c_G* get_G();"],
         ['nimb::child_kind::group, 0, 1, nimb::member<&c_A::G>, nimb::create_object<c_G>, nullptr, nullptr, 0, '
          'c_G::desc, false}', 'nimb::child_kind::group_list, 0, 0', 'static const nimb::c_class_desc d{"G"']),
        ("simple S string minLength=1\nclass B\nclass A\n  choice acted-on\n    alt x empty\n    alt y S\n"
         "    alt z B\n    alt any\n",
         ["nimb::c_empty_element* get_x();", "table_demo::c_alt_S* get_y();", "nimb::c_any_element* get_any();",
          "class c_alt_S : public nimb::c_binding_t<c_alt_S>"],
         ['{"x", 1001, "x", nimb::create_object<nimb::c_empty_element>}',
          '{nullptr, 0, nullptr, nimb::create_object<nimb::c_any_element>}',
          "nimb::content_kind::simple, nullptr, 0, nullptr, 0, &spec_S(),\n"
          "                                      nimb::member<&table_demo::c_alt_S::content>"]),
        # The kept alternative that takes every element; the checked getter,
        # the selector and the copying setter of each alternative.
        ("class B\nclass A\n  choice none=silent acted-on\n    alt z B\n    alt any all\n",
         ["c_B* find_z() const;", "c_B* select_z() { return get_z(); }", "int set_z(const c_B& value);",
          "bool has_z() const { return choice.which() == 0u && choice.object(); }"],
         ['{nullptr, 0, nullptr, nimb::create_object<nimb::c_any_element>, true}',
          "return has_z() ? static_cast<c_B*>(choice.object()) : nullptr;"]),
        # Whether a child is there, and a copy put in its place; the setter of
        # a simple-typed element.
        ("class B\nclass A\n  child b B\n  child n uint\n",
         ["bool has_b() const { return b.has(); }", "int set_b(const c_B& value);",
          "int set_n(unsigned value) { return n.set(value); }"], ["*b.get() = value;"]),
        # A document element in another namespace than the table's elements,
        # written with its attributes on one line.
        ("class A\nroot r:top A c_top attributes=inline\n", [],
         ['nimb::marshal_document(*this, "r:top", out, error, nimb::attribute_layout::inline_)',
          'nimb::unmarshal_document(reader, *this, 1000, "top")']),
        ("class A\n  child t string 0..3\n", ["std::vector<nimb::c_simple<std::u16string>> t;"],
         ['{"t", 1001, "t", nimb::child_kind::simple_list, 0, 3, nimb::member<&c_A::t>, nullptr, &spec_string(), '
          'nullptr, 0, nullptr, false}']),
        # A pattern is checked by its function in the runtime; a text of any
        # of a type's patterns passes.
        ("simple G string check=validate_g\n  pattern \\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}\n"
         "class A\n  attr g G\n", [], ["return nimb::check_pattern(reader, nimb::matches_guid(text));"]),
        ("simple E string check=validate_e\n  pattern ([!$&'\\(\\)\\*\\+,:=]|(%[0-9a-fA-F][0-9a-fA-F])|[:@]|[a-zA-Z0-9\\-_~])+\n"
         "  pattern \\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}\n"
         "class A\n  attr e E\n", [],
         ["return nimb::check_pattern(reader, nimb::matches_extension(text) || nimb::matches_guid_any_case(text));"]),
        # Bytes between two lengths.
        ("simple C hexBinary minLength=3 maxLength=4\nclass A\n  attr c C\n", [],
         ["nimb::check_binary_length(reader, *value, 3, 4)"]),
        ("simple D double minExclusive=1 max=2.5\nclass A\n  attr d D\n", [],
         ["static const nimb::c_double_bounds bounds{true, 1.0, false, true, 2.5, true};",
          "nimb::validate_double_range(reader, text, bounds)"]),
        ("simple L string length=3\nsimple M narrow maxLength=9\nclass A\n  attr l L\n  attr m M\n", [],
         ["nimb::check_string_length(reader, *value, 3, 3)", "nimb::check_string_length(reader, *value, -1, 9)",
          "nimb::enimb_error check_M_value(nimb::c_xml_reader& reader, const std::string* value)"]),
        ("simple E string check=v maxLength=4\n  enum a bbbbb\nclass A\n  attr e E\n", [],
         ["    if (nimb::enimb_error e = v(reader, value)) return e;\n"
          "    return nimb::check_string_length(reader, *value, -1, 4);"]),
        # Content that may be absent as a whole asks for no item: a choice
        # with an alternative that may stand absent, a group of optional
        # children, a repeated sequence of an optional element.
        ("class B\nclass A\n  choice +\n    alt x B ?\n    alt y B\n", [],
         ['nimb::child_kind::choice_list, 0, 0', "nimb::cls_may_be_empty"]),
        ("class B\ngroup G\n  child x B\nclass A\n  use G 1\n", [],
         ['nimb::child_kind::group, 0, 1', "nimb::cls_may_be_empty"]),
        ("class B\nclass A\n  sequence +\n    child x B\n", [], ['nimb::child_kind::list, 0, 0']),
        ("class B\nclass A\n  sequence 2..*\n    child x B 1\n", [], ['nimb::child_kind::list, 2, 0']),
        # A use the engine acts on is checked against the values; a carried
        # one is not (its length still is).
        ("simple E string check=v maxLength=4\n  enum a bbbb\nclass A\n  attr e E acted-on\n  attr f E\n", [],
         ["s(0, nullptr, nullptr, check_E_value, nimb::from_string_wstring",
          "s(0, nullptr, nullptr, check_E_length, nimb::from_string_wstring",
          '{"e", 1, "e", false, &spec_E(), nimb::member<&c_A::e>}',
          '{"f", 1, "f", false, &spec_E_kept(), nimb::member<&c_A::f>}']),
        ("simple G string check=validate_g\n  pattern \\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}\n"
         "class A\n  attr g G acted-on\n  attr h G\n", [],
         ["s(0, nullptr, validate_g, nullptr, nimb::from_string_wstring",
          "s(0, nullptr, nullptr, nullptr, nimb::from_string_wstring"]),
        ("class B\n  attr x string\n  child p B\nclass A base=B\n  attr y string\n  child q B\n",
         ["class c_A : public c_B {", "nimb::c_binding* clone() const override { return new c_A(*this); }",
          "const nimb::c_class_desc& descriptor() const override { return desc(); }"],
         ['{"x", 1, "x", false, &spec_string(), nimb::member<&c_B::x>},\n'
          '        {"y", 1, "y", false, &spec_string(), nimb::member<&c_A::y>},',
          'nimb::member<&c_B::p>', 'nimb::member<&c_A::q>']),
    ]

    def test_features(self):
        for body, in_header, in_source in self.FEATURES:
            with self.subTest(body=body):
                header, source = E.emit(parse(body), "demo.schema", "ooxml/demo.h")
                for text in in_header:
                    self.assertIn(text, header)
                for text in in_source:
                    self.assertIn(text, source)

    def test_derived_after_base(self):
        header, _ = E.emit(parse("class A base=B\nclass B\n  attr x string\n"), "demo.schema", "ooxml/demo.h")
        self.assertLess(header.index("class c_B "), header.index("class c_A "))

    def test_recursive_classes(self):
        s = parse("""\
            class Group
              child grp Group *
              choice *
                alt a Leaf
                alt b Group
            class Leaf
              child up Group
            """)
        header, source = E.emit(s, "demo.schema", "ooxml/demo.h")
        self.assertIn("nimb::ct_complex_multi<c_Group> grp;", header)
        self.assertIn("nimb::create_object<c_Group>, nullptr, nullptr, 0, nullptr, false}", source)
        self.assertIn('{"b", 1001, "b", nimb::create_object<c_Group>}', source)

    def test_hooks(self):
        s = parse("""\
            class A hook=write_children
              child x B ?
            class B hook=read_children,write_children
              attr y string
            """)
        header, source = E.emit(s, "demo.schema", "ooxml/demo.h")
        self.assertIn("nimb::enimb_error hook_A_write_children(nimb::c_xml_writer& writer, "
                      "const nimb::c_binding& object);", header)
        self.assertIn("bool hook_B_read_children(nimb::c_xml_reader& reader, nimb::c_binding& object, "
                      "nimb::enimb_error& error);", header)
        self.assertIn("static const nimb::c_class_hooks hooks{nullptr, hook_A_write_children};", source)
        self.assertIn("static const nimb::c_class_hooks hooks{hook_B_read_children, hook_B_write_children};", source)
        self.assertEqual(2, source.count(", &hooks};"))

    def test_alloc(self):
        s = parse("""\
            include ooxml/pool.h
            class A alloc=pool::take,::pool::give
              attr y string
            class B base=A
            class C
            """)
        header, source = E.emit(s, "demo.schema", "ooxml/demo.h")
        self.assertIn("static void* operator new(std::size_t size) { return pool::take(size); }", header)
        self.assertIn("static void operator delete(void* p, std::size_t size) noexcept { ::pool::give(p, size); }",
                      header)
        # The class's own only: a derived class inherits them, others have none.
        self.assertEqual(1, header.count("operator new"))
        self.assertEqual("", compile_errors({
            "ooxml/demo.h": header, "demo.cpp": source,
            "ooxml/pool.h": "#pragma once\n#include <cstddef>\nnamespace pool {\n"
                            "void* take(std::size_t);\nvoid give(void*, std::size_t) noexcept;\n}\n"}))

    def test_pool_string(self):
        # Texts of the pool: their members, defaults, converters and value
        # checks are of celvo::PoolText.
        s = parse("""\
            include pool_text.h
            simple Word poolString check=validate_word
              enum a bc
            class A
              attr w Word default=bc acted-on
              text Word acted-on
            """)
        header, source = E.emit(s, "demo.schema", "ooxml/demo.h")
        self.assertIn('nimb::c_simple<celvo::PoolText> w{celvo::PoolText(u"bc")};', header)
        self.assertIn("nimb::c_simple<celvo::PoolText> content;", header)
        self.assertIn("validate_word(nimb::c_xml_reader& reader, const celvo::PoolText* value)", source)
        self.assertIn("markup::from_string_pool_text, markup::to_string_pool_text", source)
        with open(os.path.join(ROOT, "ooxml", "pool_text.h"), encoding="utf-8") as f:
            pool_text = f.read()
        self.assertEqual("", compile_errors({"ooxml/demo.h": header, "demo.cpp": source, "pool_text.h": pool_text}))

    # The texts looked for in the emitted code are the runtime's own
    # declarations (xmlbind/nimb), as the compile check holds them; what the
    # generated classes do is tested in tests/ooxml/features_test.cpp.
    def test_emitted_shapes(self):
        s = parse("""\
            simple Small uint minExclusive=0 max=9
            simple Hex3 hexBinary length=3
            class Item
              attr n Small default=5
              attr h Hex3
              attr flag bool default=true acted-on
              attr text string default="a \\"b\\" \u00e9"
            class Owner
              child item Item 1 create acted-on
              child items Item * acted-on
              choice acted-on
                alt a Item
                alt b Item
              any *
            class Wrapped
              any 1 namespace=any
            group Colour
              choice item=Colour acted-on
                alt c Item
            class Swatch
              use Colour 1 create member=colour acted-on
            root owner Owner c_owner
            """)
        header, source = E.emit(s, "demo.schema", "ooxml/demo.h")
        for text in ["nimb::c_simple<unsigned> n{5u};", "nimb::c_simple<bool> flag{true};",
                     'std::u16string(u"a \\"b\\" \\u00e9")', "nimb::ct_complex_optional<c_Item> item;",
                     "nimb::ct_complex_multi<c_Item> items;", "nimb::c_choice choice{2};", "nimb::c_any_list any;",
                     "class c_owner : public c_Owner"]:
            self.assertIn(text, header)
        for text in ['nimb::c_big_int low("1"), high("9")', "nimb::check_binary_length(reader, *value, 3)",
                     "    item.get();\n", "c_Swatch::c_Swatch()\n{\n    colour.get();\n}",
                     "nimb::child_kind::any_list, 0, 0",
                     "nimb::ns_any_namespace, \"\", nimb::child_kind::any, 1, 1",
                     'nimb::unmarshal_document(reader, *this, 1001, "owner")']:
            self.assertIn(text, source)
        self.assertIn("static const nimb::c_class_desc d{\"Owner\"", source)
        # Classes come after the classes they hold.
        self.assertLess(header.index("class c_Item "), header.index("class c_Owner "))
        self.assertEqual("", compile_errors({"ooxml/demo.h": header, "demo.cpp": source}))


class CarriedValues(unittest.TestCase):
    """A value the engine only carries (of a type with values or patterns,
    or a boolean, whose line does not say acted-on) is held without a typed
    accessor, so that code that reads it does not compile; one the engine
    acts on is held as before."""

    TABLE = """\
        simple E string check=validate_e
          enum a b
        simple G string check=validate_g
          pattern \\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}
        class A
          attr e E default=a
          attr f E acted-on
          attr g G
          attr h G acted-on
          attr b bool default=false
          attr c bool acted-on
          attr n string
          child x E
          child y E *
          child z bool acted-on
        class T
          text E
        class C
          choice
            alt p E
            alt q A
        """

    def emitted(self):
        return E.emit(parse(self.TABLE), "demo.schema", "ooxml/demo.h")

    def test_holders_and_specs(self):
        header, source = self.emitted()
        for text in ["nimb::c_carried<std::u16string> e;", "nimb::c_simple<std::u16string> f;",
                     "nimb::c_carried<std::u16string> g;", "nimb::c_simple<std::u16string> h;",
                     "nimb::c_carried<bool> b;", "nimb::c_simple<bool> c;", "nimb::c_simple<std::u16string> n;",
                     "nimb::c_carried<std::u16string> x;", "std::vector<nimb::c_carried<std::u16string>> y;",
                     "nimb::c_simple<bool> z;", "nimb::c_carried<std::u16string> content;",
                     # (The alternative of a simple type is carried too.)
                     "    nimb::c_carried<std::u16string> content;\n",
                     # A carried value can be given and taken away.
                     "int set_e(const std::u16string& value) { return e.set(value); }",
                     "void unset_e() { e.clear_value(); }", "int set_b(bool value) { return b.set(value); }",
                     "void unset_b() { b.clear_value(); }", "void unset_f() { f.clear_value(); }"]:
            self.assertIn(text, header)
        for text in ["static const nimb::c_value_spec<std::u16string, nimb::c_carried<std::u16string>> s(0, "
                     "\"a\", nullptr, nullptr, nimb::from_string_wstring",
                     "static const nimb::c_carried_bool_spec s(\"false\");",
                     "static const nimb::c_value_spec<bool> s(2, nullptr, nimb::validate_boolean_format, nullptr, "
                     "nimb::from_string_bool, nimb::to_string_bool);"]:
            self.assertIn(text, source)
        self.assertEqual("", compile_errors({"ooxml/demo.h": header, "demo.cpp": source}))

    # Code that uses the members, compiled against the emitted header: what
    # it may do with each (a value acted on reads; a carried one is given,
    # taken away, asked whether it is held), and each way of reading a
    # carried value, which must not compile.
    ALLOWED = """\
        #include "ooxml/demo.h"
        bool use(demo::c_A& a, demo::c_T& t)
        {
            a.set_e(u"b");
            a.unset_e();
            a.set_b(true);
            a.x.set(u"a");
            a.y.emplace_back();
            t.content.set(u"b");
            demo::c_A copy = a;
            return a.f.get() == u"a" && a.h.value.empty() && a.c.get() && a.z.value && copy.e.has() && a.b.has() &&
                   a.f.present;
        }
        """
    READS = ["a.e.get() == u\"a\"", "a.e.value.empty()", "a.e.present", "a.g.value.empty()", "a.b.get()",
             "a.b.value", "a.b.present", "a.x.get().empty()", "a.y[0].get().empty()", "t.content.get().empty()",
             "static_cast<demo::table_demo::c_alt_E*>(nullptr)->content.get().empty()"]

    def test_reading_a_carried_value_does_not_compile(self):
        check_reads_refused(self, self.emitted(), self.ALLOWED, self.READS, "demo::c_A& a, demo::c_T& t",
                            r"is private within this context|has no member named .(get|value|present).")


class CarriedContent(unittest.TestCase):
    """A required position whose content the engine only carries (its line
    does not say acted-on; a wildcard always) asks a document for nothing:
    its descriptor says so, its class may be empty, and its holder has no
    typed accessor, so that code that reads it does not compile. One the
    engine acts on is held and checked as before; the only position of a
    group is always there where the group is."""

    TABLE = """\
        class I
          attr n uint
        group G
          choice
            alt g I
        class A
          child c I 1 create
          child d I 1 acted-on
          child l I 2..*
          use G 1 create member=colour
          choice
            alt p I
            alt q I
          child t string 1
          child u string 1 acted-on
        class X
          attr uri string
          any 1 namespace=any
        """

    def emitted(self):
        return E.emit(parse(self.TABLE), "demo.schema", "ooxml/demo.h")

    def test_holders_and_descriptors(self):
        header, source = self.emitted()
        for text in ["nimb::c_carried_child<c_I> c;", "nimb::ct_complex_optional<c_I> d;",
                     "nimb::c_carried_children<c_I> l;", "nimb::c_carried_child<c_G> colour;",
                     "nimb::c_carried_choice choice{2};", "nimb::c_carried<std::u16string> t;",
                     "nimb::c_simple<std::u16string> u;", "nimb::c_any_info any;",
                     # (The only position of a group keeps its accessors.)
                     "nimb::c_choice choice{1};", "c_I* get_g();",
                     # Carried content can be given, and asked whether it is there.
                     "bool has_c() const { return c.has(); }", "int set_c(const c_I& value)",
                     "int set_colour(const c_G& value)", "int set_p(const c_I& value)", "c_I* get_d();"]:
            self.assertIn(text, header)
        for text in ["c_I* get_c();", "c_G* get_colour();", "c_I* find_p() const;", "c_I* get_p();"]:
            self.assertNotIn(text, header)
        for text in ['{"c", 1001, "c", nimb::child_kind::single, 1, 1, nimb::member<&c_A::c>, '
                     'nimb::create_object<c_I>, nullptr, nullptr, 0, nullptr, false, true}',
                     '{"d", 1001, "d", nimb::child_kind::single, 1, 1, nimb::member<&c_A::d>, '
                     'nimb::create_object<c_I>, nullptr, nullptr, 0, nullptr, false},',
                     "nimb::child_kind::list, 2, 0, nimb::member<&c_A::l>, nimb::create_object<c_I>, nullptr, "
                     "nullptr, 0, nullptr, false, true}",
                     "nimb::child_kind::any, 1, 1, nimb::member<&c_X::any>, nullptr, nullptr, nullptr, 0, nullptr, "
                     "false, true}",
                     # The constructor makes a carried child as it gets one acted on.
                     "c_A::c_A()\n{\n    c.make();\n    colour.make();\n}",
                     # An extension without content may be an empty element.
                     'd{"X", table_demo::source_label, table_demo::namespace_table, nimb::content_kind::complex,\n'
                     '                                      attributes, 1, children, 1,\n'
                     '                                      nullptr, nullptr, nimb::create_object<c_X>, '
                     'nimb::cls_may_be_empty, nullptr};']:
            self.assertIn(text, source)
        self.assertEqual("", compile_errors({"ooxml/demo.h": header, "demo.cpp": source}))

    ALLOWED = """\
        #include "ooxml/demo.h"
        bool use(demo::c_A& a)
        {
            demo::c_I i;
            i.set_n(3);
            a.set_c(i);
            a.set_p(i);
            demo::c_G g;
            g.get_g()->set_n(4);
            a.set_colour(g);
            a.t.set(u"x");
            demo::c_A copy = a;
            return a.has_c() && copy.has_colour() && a.get_d()->n.value == 0 && a.u.value.empty() && a.l.empty();
        }
        """
    READS = ["a.c.peek()", "a.c.get()", "a.get_c()", "a.colour.peek()", "a.l.at(0)", "a.l.append()",
             "a.choice.object()", "a.choice.which()", "a.find_p()", "a.get_p()", "a.t.get().empty()",
             "a.t.value.empty()"]

    def test_reading_carried_content_does_not_compile(self):
        check_reads_refused(self, self.emitted(), self.ALLOWED, self.READS, "demo::c_A& a",
                            r"is private within this context|has no member named|is inaccessible")

    def test_faults(self):
        # acted-on says that the reader checks a required position: on an
        # optional one it says nothing, and is refused.
        for body, text in [("class I\nclass A\n  child c I\n  child d I 1 acted-on\n  child e I ? acted-on\n",
                            "acted-on applies to a child that is required, or whose content holds"),
                           ("class I\nclass A\n  child c I * acted-on\n",
                            "acted-on applies to a child that is required, or whose content holds"),
                           ("class I\ngroup G\n  child g I ?\nclass A\n  use G 1 acted-on\n",
                            "acted-on applies to a group that is required"),
                           ("class I\nclass A\n  choice ? acted-on\n    alt p I\n",
                            "acted-on applies to a choice that is required"),
                           ("class A\n  any 1 acted-on\n", "any takes")]:
            with self.subTest(body=body):
                with self.assertRaises(S.SchemaError) as cm:
                    parse(body)
                self.assertIn(text, cm.exception.message)


class CarriedAttributes(unittest.TestCase):
    """A required attribute the engine only carries (its line does not say
    acted-on) may be left out: its descriptor says so, and its holder lets
    the engine read it only with whether it was given (a value of a type
    with values or patterns, or a boolean, not at all; a list is kept as its
    text), so that code that reads it as if it were always there does not
    compile. One the engine acts on is held and checked as before."""

    TABLE = """\
        simple E string check=validate_e
          enum a b
        simple L string list
        simple H hexBinary length=3
        class A
          attr n uint required
          attr m uint required acted-on
          attr s string required
          attr t string required acted-on
          attr d double required
          attr h H required
          attr e E required
          attr f E required acted-on
          attr b bool required
          attr q L required
          attr o uint
        """

    def emitted(self):
        return E.emit(parse(self.TABLE), "demo.schema", "ooxml/demo.h")

    def test_holders_and_descriptors(self):
        header, source = self.emitted()
        for text in ["nimb::c_optional_value<unsigned> n;", "nimb::c_simple<unsigned> m;",
                     "nimb::c_optional_value<std::u16string> s;", "nimb::c_simple<std::u16string> t;",
                     "nimb::c_optional_value<double> d;", "nimb::c_optional_value<nimb::c_binary> h;",
                     "nimb::c_carried<std::u16string> e;", "nimb::c_simple<std::u16string> f;",
                     "nimb::c_carried<bool> b;", "nimb::c_carried<std::u16string> q;", "nimb::c_simple<unsigned> o;",
                     # It can be given and taken away.
                     "int set_n(unsigned value) { return n.set(value); }", "void unset_n() { n.clear_value(); }",
                     "int set_q(const std::u16string& value) { return q.set(value); }"]:
            self.assertIn(text, header)
        for text in [# The reader does not ask for it (the flag closes its line).
                     '{"n", 1, "n", true, &spec_uint_optional_aside(), nimb::member<&c_A::n>, true},',
                     '{"s", 1, "s", true, &spec_string_optional(), nimb::member<&c_A::s>, true},',
                     '{"e", 1, "e", true, &spec_E_kept(), nimb::member<&c_A::e>, true},',
                     '{"q", 1, "q", true, &spec_string_kept(), nimb::member<&c_A::q>, true},',
                     '{"m", 1, "m", true, &spec_uint(), nimb::member<&c_A::m>},',
                     '{"f", 1, "f", true, &spec_E(), nimb::member<&c_A::f>},',
                     '{"o", 1, "o", false, &spec_uint_aside(), nimb::member<&c_A::o>},',
                     # A number keeps a text that is none of its values aside.
                     "static const nimb::c_aside_value_spec<unsigned, nimb::c_optional_value<unsigned>> s(2, ",
                     # (A string keeps a text spelled otherwise than written.)
                     "static const nimb::c_text_value_spec<std::u16string, nimb::c_optional_value<std::u16string>> "
                     "s(0, nullptr, nullptr, nullptr, nimb::from_string_wstring, nimb::to_string_wstring);"]:
            self.assertIn(text, source)
        self.assertEqual("", compile_errors({"ooxml/demo.h": header, "demo.cpp": source}))

    ALLOWED = """\
        #include "ooxml/demo.h"
        bool use(demo::c_A& a)
        {
            a.set_n(3);
            a.set_s(u"x");
            a.set_e(u"a");
            a.set_q(u"A1 B2");
            a.set_b(true);
            demo::c_A copy = a;
            copy.unset_n();
            const unsigned* n = a.n.find();
            return n && *n == 3 && a.d.value_or(0.5) > 0 && a.s.has() && !copy.n.has() && a.m.value == 0 &&
                   a.t.value.empty() && a.f.present && a.h.find() == nullptr && a.q.has() && a.e.has();
        }
        """
    READS = ["a.n.value == 0", "a.n.present", "a.n.get() == 0", "a.s.value.empty()", "a.d.value > 0",
             "a.h.value.empty()", "a.e.value.empty()", "a.e.find()", "a.b.value", "a.q.value.empty()",
             "a.q.items.empty()"]

    def test_reading_as_always_there_does_not_compile(self):
        check_reads_refused(self, self.emitted(), self.ALLOWED, self.READS, "demo::c_A& a",
                            r"is private within this context|has no member named")

    def test_acted_on_marks_a_required_attribute_of_any_type(self):
        # acted-on on a required attribute says the reader asks for it,
        # whatever its type; on an optional text it says nothing.
        s = parse("class A\n  attr r:id string required acted-on\n  attr x string required\n")
        self.assertEqual([False, True], [a.carried for a in s.classes["A"].attrs])
        with self.assertRaises(S.SchemaError) as cm:
            parse("class A\n  attr x string acted-on\n")
        self.assertIn("acted-on applies to a required attribute", cm.exception.message)


class AbsentWarnedAttributes(unittest.TestCase):
    """A required attribute the engine acts on whose absence the peers read
    as its default says absent=warn: a file may leave it out, its
    descriptor says so (the reader then counts it for the load's warning),
    and its holder lets the engine read it only with whether it was given,
    so that code that reads it as if it were always there does not
    compile. A value given is checked as the engine checks what it acts on:
    no text outside the type is kept aside. Without the mark the attribute
    is asked for as before."""

    TABLE = """\
        simple E string check=validate_e
          enum a b
        simple L string list
        class A
          attr m uint required acted-on absent=warn
          attr t string required acted-on absent=warn
          attr d double required acted-on absent=warn
          attr f E required acted-on absent=warn
          attr k uint required acted-on
        """

    def emitted(self):
        return E.emit(parse(self.TABLE), "demo.schema", "ooxml/demo.h")

    def test_holders_and_descriptors(self):
        header, source = self.emitted()
        for text in ["nimb::c_optional_value<unsigned> m;", "nimb::c_optional_value<std::u16string> t;",
                     "nimb::c_optional_value<double> d;", "nimb::c_optional_value<std::u16string> f;",
                     "nimb::c_simple<unsigned> k;",
                     "int set_f(const std::u16string& value) { return f.set(value); }",
                     "void unset_m() { m.clear_value(); }"]:
            self.assertIn(text, header)
        for text in [# The reader counts it when absent (the second flag closes its line).
                     '{"m", 1, "m", true, &spec_uint_optional(), nimb::member<&c_A::m>, false, true},',
                     '{"t", 1, "t", true, &spec_string_optional(), nimb::member<&c_A::t>, false, true},',
                     '{"f", 1, "f", true, &spec_E_optional(), nimb::member<&c_A::f>, false, true},',
                     '{"k", 1, "k", true, &spec_uint(), nimb::member<&c_A::k>},',
                     # A value given is checked, none kept aside.
                     "static const nimb::c_value_spec<unsigned, nimb::c_optional_value<unsigned>> s(2, ",
                     # (A string's spec keeps a text whose escapes it would write otherwise.)
                     "static const nimb::c_text_value_spec<std::u16string, nimb::c_optional_value<std::u16string>> "
                     "s(0, nullptr, nullptr, validate_e, "]:
            self.assertIn(text, source)
        self.assertNotIn("aside", source)

    ALLOWED = """\
        #include "ooxml/demo.h"
        bool use(demo::c_A& a)
        {
            a.set_m(3);
            a.set_f(u"a");
            demo::c_A copy = a;
            copy.unset_m();
            const unsigned* m = a.m.find();
            const std::u16string* f = a.f.find();
            return m && *m == 3 && f && *f == u"a" && a.d.value_or(11) > 0 && !a.t.has() && !copy.m.has() &&
                   a.k.value == 0;
        }
        """
    READS = ["a.m.value == 0", "a.m.present", "a.t.value.empty()", "a.d.value > 0", "a.f.value.empty()"]

    def test_reading_as_always_there_does_not_compile(self):
        check_reads_refused(self, self.emitted(), self.ALLOWED, self.READS, "demo::c_A& a",
                            r"is private within this context|has no member named")

    def test_faults(self):
        with self.assertRaises(S.SchemaError) as cm:
            E.emit(parse("simple L string list\nclass A\n  attr q L required acted-on absent=warn\n"),
                   "demo.schema", "ooxml/demo.h")
        self.assertIn("absent=warn on a list", cm.exception.message)


class Places(unittest.TestCase):
    """What the engine acts on is acted on where it stands: a class holds
    what the engine acts on when a line of it, of its base or of a class at
    one of its positions (at any depth, classes that hold each other too)
    says so; such a class at a position whose line does not say acted-on is
    carried there whole (the descriptor's flag, a holder without a typed
    accessor, so that code that reads it does not compile), and typed where
    the line says acted-on. A number or a binary the engine acts on that a
    file may leave out keeps a text that is none of its type's aside, under
    the load's warning."""

    TABLE = """\
        simple Hex hexBinary length=2
        class Mark
          attr place int required acted-on
          attr size uint acted-on
          attr tint Hex acted-on
          attr shade Hex
        class Plain
          attr n uint
        class Wrap
          child mark Mark
        group G
          child mark Mark
        class Loop
          child again Loop
          child deep Wrap
        class Board
          child mark Mark * acted-on
          child note Wrap *
          child lone Wrap acted-on
          child loop Loop
          use G member=group
          choice
            alt p Mark
            alt q Plain
          child plain Plain
        root board Board c_board
        """

    def emitted(self):
        return E.emit(parse(self.TABLE), "demo.schema", "ooxml/demo.h")

    def test_holding_and_places(self):
        s = parse(self.TABLE)
        held = {name: c.holds_acted_on for name, c in s.classes.items()}
        self.assertEqual({"Mark": True, "Plain": False, "Wrap": True, "G": True, "Loop": True, "Board": True}, held)
        places = {p.member: p.place for p in s.classes["Board"].particles if p.kind != "choice"}
        self.assertEqual({"mark": True, "note": True, "lone": True, "loop": True, "group": True, "plain": False},
                         places)

    def test_holders_and_descriptors(self):
        header, source = self.emitted()
        for text in ["nimb::ct_complex_multi<c_Mark> mark;", "nimb::c_carried_children<c_Wrap> note;",
                     "nimb::ct_complex_optional<c_Wrap> lone;", "nimb::c_carried_child<c_Loop> loop;",
                     "nimb::c_carried_child<c_G> group;", "nimb::c_carried_choice choice{2};",
                     "nimb::ct_complex_optional<c_Plain> plain;", "c_Plain* get_plain();", "c_Wrap* get_lone();"]:
            self.assertIn(text, header)
        for text in ["c_Loop* get_loop();", "c_G* get_group();", "c_Mark* find_p() const;"]:
            self.assertNotIn(text, header)
        # The reader reads what a carried place holds as carried.
        for text in ['{"note", 1001, "note", nimb::child_kind::list, 0, 0, nimb::member<&c_Board::note>, '
                     'nimb::create_object<c_Wrap>, nullptr, nullptr, 0, nullptr, false, true}',
                     '{"lone", 1001, "lone", nimb::child_kind::single, 0, 1, nimb::member<&c_Board::lone>, '
                     'nimb::create_object<c_Wrap>, nullptr, nullptr, 0, nullptr, false},',
                     # A number or a binary acted on that may be left out is
                     # warned of; one required is refused; one carried kept.
                     '{"size", 1, "size", false, &spec_uint_aside_warned(), nimb::member<&c_Mark::size>},',
                     '{"tint", 1, "tint", false, &spec_Hex_aside_warned(), nimb::member<&c_Mark::tint>},',
                     '{"place", 1, "place", true, &spec_int(), nimb::member<&c_Mark::place>},',
                     '{"shade", 1, "shade", false, &spec_Hex_aside(), nimb::member<&c_Mark::shade>},',
                     "static const nimb::c_warned_aside_value_spec<unsigned> s(2, "]:
            self.assertIn(text, source)
        self.assertEqual("", compile_errors({"ooxml/demo.h": header, "demo.cpp": source}))

    ALLOWED = """\
        #include "ooxml/demo.h"
        bool use(demo::c_Board& b)
        {
            demo::c_Wrap w;
            b.set_loop(demo::c_Loop());
            return b.mark.at(0) && b.get_lone()->has_mark() && b.has_loop() && b.get_plain() && b.note.empty();
        }
        """
    READS = ["b.note.at(0)", "b.loop.peek()", "b.get_loop()", "b.group.peek()", "b.find_p()", "b.choice.object()"]

    def test_reading_what_stands_at_a_carried_place_does_not_compile(self):
        check_reads_refused(self, self.emitted(), self.ALLOWED, self.READS, "demo::c_Board& b",
                            r"is private within this context|has no member named|is inaccessible")

    def test_faults(self):
        # acted-on on a position whose class holds nothing the engine acts
        # on, and that is not required, says nothing, and is refused; a
        # list of choices at a carried place has no holder of its own.
        for body, text in [("class P\n  attr n uint\nclass A\n  child p P acted-on\n",
                            "acted-on applies to a child that is required, or whose content holds"),
                           ("class P\n  attr n uint\nclass A\n  choice ? acted-on\n    alt p P\n",
                            "acted-on applies to a choice that is required, or whose content holds")]:
            with self.subTest(body=body):
                with self.assertRaises(S.SchemaError) as cm:
                    parse(body)
                self.assertIn(text, cm.exception.message)
        with self.assertRaises(S.SchemaError) as cm:
            E.emit(parse("class P\n  attr n uint acted-on\nclass A\n  choice *\n    alt p P\n"), "demo.schema",
                   "ooxml/demo.h")
        self.assertIn("mark it acted-on", cm.exception.message)


class ImportTable(unittest.TestCase):
    """Tables that use each other's classes and simple types."""

    OTHER = HEADER.replace("ooxml/demo", "ooxml/other") + """\
import demo
simple Level string check=validate_level
  enum low high
simple Small ubyte check=validate_small max=9
class Point
  attr x Level
  child inner Box
"""
    FOREIGN = """\
namespace far
label ooxml/far
ns 1000 r http://example.com/rel
ns 1001 - http://example.com/main
elements 1001
import demo
import other
class Remote base=Box
  attr y Small
"""
    DUP = HEADER.replace("ooxml/demo", "ooxml/dup") + "simple Small uint\n"

    def parse(self, body, **more):
        tables = {"other": self.OTHER, "far": self.FOREIGN, "dup": self.DUP}
        tables.update(more)
        return S.parse(HEADER + textwrap.dedent(body), "demo.schema", tables)

    def test_names_resolve_across_tables(self):
        s = self.parse("""\
            import other
            class Box
              attr level Level default=low
              attr small Small
              child p Point *
            """)
        box = s.classes["Box"]
        other = s.imported[0]
        self.assertEqual("other", other.stem)
        self.assertIs(other.simple_types["Level"], box.attrs[0].type)
        self.assertIs(other.classes["Point"], box.particles[0].type)
        # and back: the other table uses this one's class
        self.assertIs(box, other.classes["Point"].particles[0].type)
        self.assertIs(s, other.imported[0])

    def test_faults(self):
        cases = [
            ("import nosuch\n", 6, "no table 'nosuch'"),
            ("import other\nimport other\nclass Box\n", 7, "imported twice"),
            ("import demo\n", 6, "imported twice or by itself"),
            ("import other\nclass Box\nclass Point\n", 8, "defined in other too"),
            ("import other\nimport dup\nclass Box\nclass A\n  attr x Small\n", 10,
             "'Small' is defined in other and dup"),
            ("import other\nclass Box\n  attr x Nothing\n", 8, "unknown simple type"),
        ]
        for body, line, text in cases:
            with self.subTest(body=body):
                with self.assertRaises(S.SchemaError) as cm:
                    self.parse(body)
                self.assertIn(text, cm.exception.message)
                self.assertEqual(line, cm.exception.line)

    def test_namespace_ids_agree(self):
        other = self.OTHER.replace("ns 1000 r", "ns 1002 r")
        with self.assertRaises(S.SchemaError) as cm:
            self.parse("import other\nclass Box\n", other=other)
        self.assertIn("must have id 1002 here", cm.exception.message)

    def test_emitted(self):
        s = self.parse("""\
            import other
            import far
            include ooxml/hand.h
            class Box
              attr level Level default=low
              attr small Small
              child p Point *
              member tally std::vector<int>
            class Holder
              child r Remote
            """)
        header, source = E.emit(s, "demo.schema", "ooxml/demo.h")
        # The own checks are public; the imported ones are not defined again.
        self.assertNotIn("validate_level(nimb", header + source)
        self.assertIn("nullptr, validate_small, nullptr, nimb::from_string_uchar", source)
        self.assertIn('#include "ooxml/hand.h"', header)
        self.assertIn("    std::vector<int> tally;  // read and written by the hooks\n", header)
        # Tables that share the namespace keep their file names apart.
        self.assertIn("namespace table_demo {", header)
        self.assertNotIn("using table_demo::source_label;", header)
        self.assertIn("class c_Point;  // other\n", header)
        self.assertIn("namespace far {\nclass c_Remote;\n}", header)
        self.assertIn("nimb::ct_complex_optional<::far::c_Remote> r;", header)
        self.assertTrue(header.rstrip().endswith('#include "ooxml/other.h"\n#include "ooxml/far.h"'))
        other_header, other_source = E.emit(s.imported[0], "other.schema", "ooxml/other.h")
        self.assertIn("nimb::enimb_error validate_level(nimb::c_xml_reader& reader, const std::u16string* value);",
                      other_header)
        self.assertIn("nimb::enimb_error validate_small(nimb::c_xml_reader& reader, const std::string& text);",
                      other_header)
        self.assertIn('static const nimb::c_big_int low("0"), high("9");', other_source)
        far_header, far_source = E.emit(s.imported[1], "far.schema", "ooxml/far.h")
        # A base of another table comes first; another namespace is named in full.
        self.assertIn('#include "nimb/binding.h"\n#include "ooxml/demo.h"\n', far_header)
        self.assertIn("class c_Remote : public ::demo::c_Box {", far_header)
        self.assertIn("nimb::member<&::demo::c_Box::level>", far_source)
        self.assertIn("nullptr, ::demo::validate_small, nullptr, nimb::from_string_uchar", far_source)
        self.assertIn("using table_far::source_label;", far_header)
        self.assertEqual("", compile_errors({
            "ooxml/demo.h": header, "demo.cpp": source, "ooxml/other.h": other_header, "other.cpp": other_source,
            "ooxml/far.h": far_header, "far.cpp": far_source,
            "ooxml/hand.h": "#pragma once\n#include <vector>\n"}))

    def test_member_faults(self):
        for body, text in [("class A\n  member 1x int\n", "member needs"),
                           ("class A\n  member x int;\n", "bad C++ type"),
                           ("class A\n  attr x string\n  member x int\n", "given twice"),
                           ("class A\n  sequence *\n    member x int\n", "belongs to the class")]:
            with self.subTest(body=body):
                with self.assertRaises(S.SchemaError) as cm:
                    parse(body)
                self.assertIn(text, cm.exception.message)


class ProjectTables(unittest.TestCase):
    """The tables of the project read without fault and keep the shapes the
    readers and writers depend on."""

    def load(self, name):
        return S.load(os.path.join(ROOT, "ooxml", name + ".schema"))

    def test_all_tables_read(self):
        for f in sorted(os.listdir(os.path.join(ROOT, "ooxml"))):
            if f.endswith(".schema"):
                with self.subTest(table=f):
                    s = S.load(os.path.join(ROOT, "ooxml", f))
                    # A table without a root is there for others to import.
                    self.assertTrue(s.roots or s.imported)
                    E.emit(s, f, "ooxml/%s.h" % s.stem)

    def test_engine_reads_no_carried_value(self):
        # What a carried holder keeps is the binding layer's (xmlbind/,
        # ooxml/) and the tests': no code of the engine names the way to it,
        # so that the build is what tells the values the engine reads.
        for folder in ("engine", "xls", "xlsx", "lua"):
            for top, _, files in os.walk(os.path.join(ROOT, folder)):
                for f in files:
                    if not f.endswith((".h", ".cpp", ".inc", ".c")):
                        continue
                    path = os.path.join(top, f)
                    with open(path, encoding="utf-8", errors="replace") as source:
                        text = source.read()
                    for name in ("c_carried_storage", "carried_text"):
                        with self.subTest(path=path, name=name):
                            self.assertNotIn(name, text)

    def test_workbook_empty_elements(self):
        s = self.load("sml-workbook")
        allowed = sorted(c.name for c in s.classes.values() if c.content == "complex" and c.may_be_empty)
        # bookViews and sheets are read when empty: files with empty lists are
        # opened by the applications.
        self.assertEqual(["CT_BookView", "CT_BookViews", "CT_CustomWorkbookView", "CT_DefinedNames",
                          "CT_ExtensionList", "CT_FunctionGroups", "CT_Sheets", "CT_SmartTagTypes",
                          "EG_ExtensionList"], allowed)

    def test_workbook_sequence(self):
        wb = self.load("sml-workbook").classes["CT_Workbook"]
        self.assertEqual(19, len(wb.particles))
        sheets = wb.particles[5]
        self.assertEqual(("sheets", 1, 1, True), (sheets.element, sheets.occurs.min, sheets.occurs.max, sheets.create))
        self.assertEqual(["fileRecoveryPr"], [p.element for p in wb.particles if p.occurs.repeated])


if __name__ == "__main__":
    checklib.unittest_main()
