"""Names shared by the emitters: value specs and C++ literals."""

from . import schema as S

def cpp_string(text):
    """A C++ narrow string literal holding the UTF-8 bytes of text."""
    out = ['"']
    for b in text.encode("utf-8"):
        c = chr(b)
        if c == "\\":
            out.append("\\\\")
        elif c == '"':
            out.append('\\"')
        elif c == "?":
            out.append("\\?")  # no trigraphs
        elif 0x20 <= b < 0x7F:
            out.append(c)
        else:
            out.append("\\%03o" % b)
    out.append('"')
    return "".join(out)


def spec_name(stype, default, carried=False, aside=False, optional=False, warned=False):
    """One value spec per simple type, default text and checking within a
    file: a carried value of a type with values or patterns keeps what is
    none of them; an attribute of a number not acted on keeps such a text
    aside, and so does one acted on that a file may leave out, under the
    load's warning (warned); a required attribute the engine does not need
    is held with whether it was given (optional)."""
    name = "spec_" + stype.name
    if default is not None:
        safe = "".join(ch if ch.isalnum() else "_" for ch in default)
        name += "_d_" + (safe or "empty")
    if carried:
        name += "_kept"
    if optional:
        name += "_optional"
    if aside:
        name += "_aside"
    if warned:
        name += "_warned"
    return name


def aside(stype, acted_on, attribute=False):
    """Whether a use of a type is an attribute of a number or a hexadecimal
    binary whose line does not say acted-on: a text that is none of the
    type's values is kept aside and written back, the engine reading the
    attribute as absent."""
    return S.kept_aside(stype, attribute) and not acted_on


def warned(stype, acted_on, attribute=False, required=False):
    """Whether a use of a type is an attribute of a number or a hexadecimal
    binary that the engine acts on and that a file may leave out (a
    colour's RGB, a cell format's font): a text that is none of the type's
    values is read as not given, kept aside and written back, and the
    load's warning names it (a required one is refused, as one left out
    is)."""
    return S.kept_aside(stype, attribute) and acted_on and not required


def carried(stype, acted_on):
    """Whether a use of a type is one the engine only carries: a value of a
    type with values or patterns, or a boolean, whose line does not say
    acted-on. Such a value keeps a text outside its type as read, and its
    holder has no typed accessor."""
    return S.may_be_carried(stype) and not acted_on


def holder(stype, carried_use):
    """The C++ holder of one value of a type: c_carried for a value the
    engine only carries, else c_simple."""
    return "nimb::%s<%s>" % ("c_carried" if carried_use else "c_simple", stype.cpp_type)


def specs_of(schema):
    """Every (name, simple type, default) the classes of a file use, in
    first-use order."""
    out = {}
    for c in schema.all_classes():
        for a in c.attrs:
            # (A required attribute a file may leave out, one the engine
            # does not need or one whose absence the peers read, is held
            # with whether it was given, where its value is not carried
            # anyway; a list the engine does not need is kept as its text.)
            if a.carried and a.type.is_list:
                st = S.SimpleType("string", "string", a.line)
                out.setdefault(spec_name(st, a.default, True), (st, a.default))
                continue
            kept = carried(a.type, a.acted_on)
            warns = warned(a.type, a.acted_on, True, a.required)
            out.setdefault(spec_name(a.type, a.default, kept, aside(a.type, a.acted_on, True) or warns,
                                     a.may_be_absent and not kept, warns), (a.type, a.default))
        if c.text is not None:
            t = c.text
            out.setdefault(spec_name(t.type, t.default, carried(t.type, t.acted_on)), (t.type, t.default))
        for p in c.particles:
            if p.kind == "element" and isinstance(p.type, S.SimpleType):
                out.setdefault(spec_name(p.type, None, carried(p.type, p.acted_on)), (p.type, None))
            if p.kind == "choice":
                for alt in p.alts:
                    if alt.kind == "simple":
                        out.setdefault(spec_name(alt.type, None, carried(alt.type, False)), (alt.type, None))
    return out
