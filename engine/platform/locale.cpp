#include "platform/locale.h"

#include <langinfo.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <cerrno>
#include <initializer_list>
#include <memory>
#include <new>

#include "celvo/xlerror.h"

namespace celvo {

Locale::Locale() = default;

Locale::~Locale()
{
    if (loc_) freelocale(loc_);
}

bool Locale::set(const char* name)
{
    if (!name) name = "";
    errno = 0;
    locale_t loc = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr));
    if (!loc) {
        // A locale the system had no memory to make is no unknown name.
        if (errno == ENOMEM) throw std::bad_alloc();
        return false;
    }
    // The texts are made before anything changes; the new locale goes with
    // them when they cannot be.
    std::string newName, codeset;
    try {
        newName = name;
        const char* cs = nl_langinfo_l(CODESET, loc);
        codeset = cs && *cs ? cs : "UTF-8";
    } catch (...) {
        freelocale(loc);
        throw;
    }
    if (loc_) freelocale(loc_);
    loc_ = loc;
    name_.swap(newName);
    codeset_.swap(codeset);
    known_ = true;
    return true;
}

const std::string& Locale::codeset() const
{
    if (!known_) {
        errno = 0;
        const locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
        if (!loc && errno == ENOMEM) throw std::bad_alloc();
        try {
            const char* cs = loc ? nl_langinfo_l(CODESET, loc) : nullptr;
            codeset_ = cs && *cs ? cs : "UTF-8";
        } catch (...) {
            if (loc) freelocale(loc);
            throw;
        }
        if (loc) freelocale(loc);
        known_ = true;
    }
    return codeset_;
}

namespace {

struct Converter {
    UConverter* cnv = nullptr;
    explicit Converter(const std::string& name)
    {
        UErrorCode status = U_ZERO_ERROR;
        cnv = ucnv_open(name.c_str(), &status);
        // Without memory for the converter, another one would convert the
        // text wrongly.
        if (status == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
        if (U_FAILURE(status) || !cnv) {
            status = U_ZERO_ERROR;
            cnv = ucnv_open("UTF-8", &status);
            if (status == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
            if (U_FAILURE(status) || !cnv) throw xlerror("can't open a text converter");
        }
    }
    ~Converter() { ucnv_close(cnv); }
};

// Converts the text through the code page, in the direction that ICU's
// functions given say: to the code page (ucnv_setFromUCallBack with its
// callbacks, ucnv_fromUChars) or from it (ucnv_setToUCallBack,
// ucnv_toUChars). The output has room for `room` units an input unit (a
// UTF-16 unit may take four bytes of a code page, a byte two units of
// UTF-16). A character without an equivalent stops the first try; the
// second substitutes it and sets *lossy. Running out of memory is
// std::bad_alloc, any other failure of ICU the engine's error.
template <class Out, auto setCallback, auto stop, auto substitute, auto run, class In>
Out convert(const Locale& locale, In text, std::size_t room, bool* lossy)
{
    if (lossy) *lossy = false;
    if (text.empty()) return {};
    Converter c(locale.codeset());
    Out out(text.size() * room + 16, 0);
    for (const bool again : {false, true}) {
        UErrorCode status = U_ZERO_ERROR;
        if (again) {
            if (lossy) *lossy = true;
            ucnv_reset(c.cnv);
        }
        setCallback(c.cnv, again ? substitute : stop, nullptr, nullptr, nullptr, &status);
        status = U_ZERO_ERROR;
        const int32_t n = run(c.cnv, out.data(), static_cast<int32_t>(out.size()), text.data(),
                              static_cast<int32_t>(text.size()), &status);
        if (status == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
        if (U_SUCCESS(status)) {
            out.resize(static_cast<std::size_t>(n));
            return out;
        }
    }
    throw xlerror("text conversion error");
}

}  // namespace

std::string Locale::toNarrow(u16view text, bool* lossy) const
{
    return convert<std::string, ucnv_setFromUCallBack, UCNV_FROM_U_CALLBACK_STOP, UCNV_FROM_U_CALLBACK_SUBSTITUTE,
                   ucnv_fromUChars>(*this, text, 4, lossy);
}

u16string Locale::toWide(std::string_view text, bool* lossy) const
{
    return convert<u16string, ucnv_setToUCallBack, UCNV_TO_U_CALLBACK_STOP, UCNV_TO_U_CALLBACK_SUBSTITUTE,
                   ucnv_toUChars>(*this, text, 2, lossy);
}

}  // namespace celvo
