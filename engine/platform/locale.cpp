#include "platform/locale.h"

#include <langinfo.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <cerrno>
#include <memory>
#include <new>
#include <stdexcept>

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
            if (U_FAILURE(status) || !cnv) throw std::runtime_error("can't open a text converter");
        }
    }
    ~Converter() { ucnv_close(cnv); }
};

}  // namespace

std::string Locale::toNarrow(u16view text, bool* lossy) const
{
    if (lossy) *lossy = false;
    if (text.empty()) return {};
    Converter c(codeset());
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setFromUCallBack(c.cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    std::string out(text.size() * 4 + 16, '\0');
    status = U_ZERO_ERROR;
    int32_t n = ucnv_fromUChars(c.cnv, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                static_cast<int32_t>(text.size()), &status);
    if (status == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
    if (U_FAILURE(status)) {
        if (lossy) *lossy = true;
        status = U_ZERO_ERROR;
        ucnv_reset(c.cnv);
        ucnv_setFromUCallBack(c.cnv, UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &status);
        status = U_ZERO_ERROR;
        n = ucnv_fromUChars(c.cnv, out.data(), static_cast<int32_t>(out.size()), text.data(),
                            static_cast<int32_t>(text.size()), &status);
        if (status == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
        if (U_FAILURE(status)) throw std::runtime_error("text conversion error");
    }
    out.resize(static_cast<std::size_t>(n));
    return out;
}

u16string Locale::toWide(std::string_view text, bool* lossy) const
{
    if (lossy) *lossy = false;
    if (text.empty()) return {};
    Converter c(codeset());
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(c.cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    u16string out(text.size() * 2 + 16, u'\0');
    status = U_ZERO_ERROR;
    int32_t n = ucnv_toUChars(c.cnv, out.data(), static_cast<int32_t>(out.size()), text.data(),
                              static_cast<int32_t>(text.size()), &status);
    if (status == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
    if (U_FAILURE(status)) {
        if (lossy) *lossy = true;
        status = U_ZERO_ERROR;
        ucnv_reset(c.cnv);
        ucnv_setToUCallBack(c.cnv, UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &status);
        status = U_ZERO_ERROR;
        n = ucnv_toUChars(c.cnv, out.data(), static_cast<int32_t>(out.size()), text.data(),
                          static_cast<int32_t>(text.size()), &status);
        if (status == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
        if (U_FAILURE(status)) throw std::runtime_error("text conversion error");
    }
    out.resize(static_cast<std::size_t>(n));
    return out;
}

}  // namespace celvo
