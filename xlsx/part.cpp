#include "part.h"

#include <ostream>

#include "nimb/binding.h"
#include "nimb/writer.h"

namespace celvo {

XFile::~XFile() = default;

nimb::c_reader_limits partReaderLimits()
{
    nimb::c_reader_limits limits;
    limits.refuse_doctype = true;
    return limits;
}

void throwBindingError(nimb::enimb_error code)
{
    if (code == nimb::e_bad_dtd) throw xlerror("DOCTYPE declarations are not allowed");
    throw xlerror(nimb::get_error_description(code));
}

void XFile::write(std::ostream& out)
{
    std::string bytes;
    serialize(bytes);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void BinaryFile::write(std::ostream& out)
{
    out.write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
}

void writeCompact(const nimb::c_binding& root, const char* name, std::ostream& out)
{
    nimb::enimb_error e;
    {
        nimb::c_xml_writer w(out, 2, "", "");
        e = nimb::marshal_object(w, root, name);
        if (!e && w.failed()) e = w.capture_error(nimb::e_undefined, name, "xlsx/part", 0);
    }
    if (e) throwBindingError(e);
}

void writtenBytes(XFile& part, std::string& out)
{
    std::string written;
    {
        nimb::c_string_output text(written);
        part.write(text);
        text.flush();
    }
    out.swap(written);
}

}  // namespace celvo
