/*
 * Turns the bytes of a Python source file into UTF-8 text with LF line ends. The encoding comes
 * from a byte order mark, from a `coding` declaration in the first two lines, or defaults to
 * UTF-8. The name is normalised and looked up first among the encodings decoded directly, then in
 * a table of codecs handed to iconv. Decoding is strict, so a byte that does not fit the encoding
 * fails the whole file instead of being replaced, and the path is added to the error at the
 * outermost step.
 */
#include "mapping/source_decoding.hpp"

#include <errno.h>
#include <iconv.h>

#include <array>
#include <initializer_list>
#include <optional>

#include <fmt/format.h>

#include "support/unicode.hpp"

namespace quorv::mapping {

namespace {

// A codec Python knows by `name` and its aliases (normalised: ASCII lower
// case, "-" and "_" removed), decoded by iconv under `iconv_name`.
struct Codec {
    // Used in messages only; the lookup never compares it, so a codec's own name has to be
    // repeated among its aliases in normalised form.
    std::string_view name;
    std::string_view iconv_name;
    // Must be stored already normalised, or no declaration can match. The lists stay valid because
    // the table is initialised as an aggregate, which ties their storage to it; a constructor
    // taking the list would leave it dangling.
    std::initializer_list<std::string_view> aliases;
};

// The ASCII-compatible codecs of Python's standard library that glibc decodes.
const std::array<Codec, 61> codecs = {{
    {"cp1250", "CP1250", {"1250", "cp1250", "windows1250"}},
    {"cp1251", "CP1251", {"1251", "cp1251", "windows1251"}},
    {"cp1252", "CP1252", {"1252", "cp1252", "windows1252"}},
    {"cp1253", "CP1253", {"1253", "cp1253", "windows1253"}},
    {"cp1254", "CP1254", {"1254", "cp1254", "windows1254"}},
    {"cp1255", "CP1255", {"1255", "cp1255", "windows1255"}},
    {"cp1256", "CP1256", {"1256", "cp1256", "windows1256"}},
    {"cp1257", "CP1257", {"1257", "cp1257", "windows1257"}},
    {"cp1258", "CP1258", {"1258", "cp1258", "windows1258"}},
    {"iso8859_2", "ISO-8859-2", {"csisolatin2", "iso88592", "iso885921987", "isoir101", "l2", "latin2"}},
    {"iso8859_3", "ISO-8859-3", {"csisolatin3", "iso88593", "iso885931988", "isoir109", "l3", "latin3"}},
    {"iso8859_4", "ISO-8859-4", {"csisolatin4", "iso88594", "iso885941988", "isoir110", "l4", "latin4"}},
    {"iso8859_5", "ISO-8859-5", {"csisolatincyrillic", "cyrillic", "iso88595", "iso885951988", "isoir144"}},
    {"iso8859_6",
     "ISO-8859-6",
     {"arabic", "asmo708", "csisolatinarabic", "ecma114", "iso88596", "iso885961987", "isoir127"}},
    {"iso8859_7",
     "ISO-8859-7",
     {"csisolatingreek", "ecma118", "elot928", "greek", "greek8", "iso88597", "iso885971987", "isoir126"}},
    {"iso8859_8", "ISO-8859-8", {"csisolatinhebrew", "hebrew", "iso88598", "iso885981988", "isoir138"}},
    {"iso8859_9", "ISO-8859-9", {"csisolatin5", "iso88599", "iso885991989", "isoir148", "l5", "latin5"}},
    {"iso8859_10", "ISO-8859-10", {"csisolatin6", "iso885910", "iso8859101992", "isoir157", "l6", "latin6"}},
    {"iso8859_13", "ISO-8859-13", {"iso885913", "l7", "latin7"}},
    {"iso8859_14", "ISO-8859-14", {"iso885914", "iso8859141998", "isoceltic", "isoir199", "l8", "latin8"}},
    {"iso8859_15", "ISO-8859-15", {"iso885915", "l9", "latin9"}},
    {"iso8859_16", "ISO-8859-16", {"iso885916", "iso8859162001", "isoir226", "l10", "latin10"}},
    {"koi8_r", "KOI8-R", {"cskoi8r", "koi8r"}},
    {"koi8_u", "KOI8-U", {"koi8u"}},
    {"koi8_t", "KOI8-T", {"koi8t"}},
    {"mac_roman", "MACINTOSH", {"macintosh", "macroman"}},
    {"mac_cyrillic", "MAC-CYRILLIC", {"maccyrillic"}},
    {"ptcp154", "PT154", {"cp154", "csptcp154", "cyrillicasian", "pt154", "ptcp154"}},
    {"tis_620", "TIS-620", {"isoir166", "tis620", "tis6200", "tis62025290", "tis62025291"}},
    {"cp437", "CP437", {"437", "cp437", "cspc8codepage437", "ibm437"}},
    {"cp737", "CP737", {"cp737"}},
    {"cp775", "CP775", {"775", "cp775", "cspc775baltic", "ibm775"}},
    {"cp850", "CP850", {"850", "cp850", "cspc850multilingual", "ibm850"}},
    {"cp852", "CP852", {"852", "cp852", "cspcp852", "ibm852"}},
    {"cp855", "CP855", {"855", "cp855", "csibm855", "ibm855"}},
    {"cp857", "CP857", {"857", "cp857", "csibm857", "ibm857"}},
    {"cp858", "CP858", {"858", "cp858", "csibm858", "ibm858"}},
    {"cp860", "CP860", {"860", "cp860", "csibm860", "ibm860"}},
    {"cp861", "CP861", {"861", "cp861", "cpis", "csibm861", "ibm861"}},
    {"cp862", "CP862", {"862", "cp862", "cspc862latinhebrew", "ibm862"}},
    {"cp863", "CP863", {"863", "cp863", "csibm863", "ibm863"}},
    {"cp864", "CP864", {"864", "cp864", "csibm864", "ibm864"}},
    {"cp865", "CP865", {"865", "cp865", "csibm865", "ibm865"}},
    {"cp866", "CP866", {"866", "cp866", "csibm866", "ibm866"}},
    {"cp869", "CP869", {"869", "cp869", "cpgr", "csibm869", "ibm869"}},
    {"cp874", "CP874", {"cp874"}},
    {"cp1125", "CP1125", {"1125", "cp1125", "cp866u", "ibm1125", "ruscii"}},
    {"shift_jis", "SHIFT_JIS", {"csshiftjis", "shiftjis", "sjis", "xmacjapanese"}},
    {"cp932", "CP932", {"932", "cp932", "ms932", "mskanji"}},
    {"euc_jp", "EUC-JP", {"eucjp", "ujis"}},
    {"shift_jisx0213", "SHIFT_JISX0213", {"shiftjisx0213", "sjisx0213"}},
    {"euc_jisx0213", "EUC-JISX0213", {"eucjisx0213"}},
    {"gb2312",
     "GB2312",
     {"chinese", "csiso58gb231280", "euccn", "eucgb2312cn", "gb2312", "gb23121980", "gb231280", "isoir58",
      "xmacsimpchinese"}},
    {"gbk", "GBK", {"936", "cp936", "gbk", "ms936"}},
    {"gb18030", "GB18030", {"gb18030", "gb180302000"}},
    {"big5", "BIG5", {"big5", "big5tw", "csbig5", "xmactradchinese"}},
    {"big5hkscs", "BIG5-HKSCS", {"big5hkscs", "hkscs"}},
    {"cp950", "CP950", {"950", "cp950", "ms950"}},
    {"euc_kr", "EUC-KR", {"euckr", "korean", "ksc5601", "ksc56011987", "ksx1001", "xmackorean"}},
    {"cp949", "CP949", {"949", "cp949", "ms949", "uhc"}},
    {"johab", "JOHAB", {"cp1361", "johab", "ms1361"}},
}};

// Encodings handled without iconv. They are tried before the codec table.
enum class Builtin { Utf8, Ascii, Latin1 };

// Brings the spellings of one name together: `ISO-8859-2` and `iso8859_2` both give `iso88592`.
// Dots and other characters stay, and only ASCII letters change case.
std::string normalized_name(std::string_view name) {
    std::string normalized;
    for (char c : name) {
        if (c == '-' || c == '_') continue;
        normalized += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return normalized;
}

// Expects a normalised name. `utf-8-sig` is treated as plain UTF-8, as `decode_python_source` has
// already removed a leading mark.
std::optional<Builtin> builtin_encoding(std::string_view normalized) {
    for (std::string_view name : {"utf8", "utf8sig"})
        if (normalized == name) return Builtin::Utf8;
    for (std::string_view name : {"ascii", "646", "usascii"})
        if (normalized == name) return Builtin::Ascii;
    for (std::string_view name : {"latin1", "l1", "cp819", "iso88591"})
        if (normalized == name) return Builtin::Latin1;
    return std::nullopt;
}

// A linear search, run at most once per file. Null means that no codec has the alias, which the
// caller reports as an unsupported encoding.
const Codec* find_codec(std::string_view normalized) {
    for (const Codec& codec : codecs) {
        for (std::string_view alias : codec.aliases)
            if (alias == normalized) return &codec;
    }
    return nullptr;
}

bool is_name_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

// Steps by whole code points, so the line must be valid UTF-8. `offset` moves only past white
// space; the character that stops the loop is not consumed.
std::size_t skip_white_space(std::string_view line, std::size_t offset) {
    while (offset < line.size()) {
        std::size_t next = offset;
        if (!support::unicode::is_white_space(support::unicode::next_code_point(line, next))) break;
        offset = next;
    }
    return offset;
}

// The name of a declaration "coding[:=] name" anywhere in a valid UTF-8 line.
std::optional<std::string_view> declared_name(std::string_view line) {
    // Checked before the scan by code points. A line that fails counts as having no declaration,
    // so the search goes on to the next line or the default.
    if (!support::unicode::is_valid_utf8(line)) return std::nullopt;
    std::size_t at = line.find("coding");
    if (at == std::string_view::npos) return std::nullopt;
    // 6 is the length of "coding". In `# -*- coding: latin-1 -*-` the word is found at 6, the
    // colon at 12, and the name runs from 14 up to the blank at 21.
    std::size_t offset = skip_white_space(line, at + 6);
    if (offset >= line.size() || (line[offset] != '=' && line[offset] != ':')) return std::nullopt;
    offset = skip_white_space(line, offset + 1);
    std::size_t end = offset;
    while (end < line.size() && is_name_character(line[end])) ++end;
    if (end == offset) return std::nullopt;
    // A view into the caller's bytes, usable only while the content lives.
    return line.substr(offset, end - offset);
}

// A declaration on the first line wins over one on the second, and later lines are not looked at.
// Lines end at LF here; the CR of a CR LF pair is no name character and so cannot become part of
// the name.
std::optional<std::string_view> find_declaration(std::string_view content) {
    std::size_t first_end = content.find('\n');
    if (auto name = declared_name(content.substr(0, first_end))) return name;
    if (first_end == std::string_view::npos) return std::nullopt;
    std::string_view rest = content.substr(first_end + 1);
    return declared_name(rest.substr(0, rest.find('\n')));
}

// Owns one conversion descriptor to UTF-8. Copying is forbidden because two owners would close the
// same descriptor.
class IconvHandle {
public:
    // The temporary string supplies the terminating null that a view does not promise.
    explicit IconvHandle(std::string_view from) : handle_(iconv_open("UTF-8", std::string(from).c_str())) {}
    ~IconvHandle() {
        if (ok()) iconv_close(handle_);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    // `iconv_open` reports failure as -1 cast to the handle type, not as null, so a null test
    // would miss it. The destructor relies on this to avoid closing a descriptor that was never
    // opened.
    bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return handle_; }

private:
    iconv_t handle_;
};

// No replacement and no byte-order-mark handling: any malformed or
// incomplete sequence fails.
std::optional<std::string> iconv_decode(std::string_view iconv_name, std::string_view bytes) {
    IconvHandle handle(iconv_name);
    if (!handle.ok()) return std::nullopt;
    // Four bytes is the longest UTF-8 form of a code point, so growing is rare; the extra 16 leave
    // room even for empty input.
    std::string out(bytes.size() * 4 + 16, '\0');
    // iconv asks for a non-const pointer but only reads the input through it.
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    char* out_at = out.data();
    std::size_t out_left = out.size();
    while (in_left > 0) {
        if (iconv(handle.get(), &in, &in_left, &out_at, &out_left) != static_cast<std::size_t>(-1)) continue;
        // E2BIG just means that the output is full. Other errors mark a malformed sequence or one
        // cut off at the end of the input, and both end the decoding.
        if (errno != E2BIG) return std::nullopt;
        // Resizing may move the buffer, so the position is kept as an offset and the pointer
        // rebuilt. For 10 input bytes the buffer starts at 56 and grows to 112; input already
        // consumed is not converted again.
        std::size_t used = static_cast<std::size_t>(out_at - out.data());
        out.resize(out.size() * 2);
        out_at = out.data() + used;
        out_left = out.size() - used;
    }
    // A call without input flushes what iconv still holds back, such as a character kept until it
    // is known whether the next one combines with it. Without it the end of the text could be
    // lost.
    if (iconv(handle.get(), nullptr, nullptr, &out_at, &out_left) == static_cast<std::size_t>(-1)) return std::nullopt;
    out.resize(static_cast<std::size_t>(out_at - out.data()));
    return out;
}

// Cannot fail, since each byte value is its own code point: 0xE9 becomes the two bytes C3 A9. The
// unsigned cast keeps bytes from 0x80 up from turning negative.
std::string latin1_to_utf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (char c : bytes) support::unicode::append_utf8(text, static_cast<unsigned char>(c));
    return text;
}

// Built from the table, so a codec added there shows up in the error message by itself.
std::string supported_clause() {
    std::string clause = "supported are UTF-8, ASCII, Latin-1 and, decoded strictly, ";
    for (std::size_t index = 0; index < codecs.size(); ++index) {
        if (index > 0) clause += ", ";
        clause += codecs[index].name;
    }
    return clause;
}

support::Result<std::string> decode_declared(std::string_view name, std::string_view bytes) {
    std::string normalized = normalized_name(name);
    if (auto builtin = builtin_encoding(normalized)) {
        switch (*builtin) {
            case Builtin::Utf8:
                // Files that declare nothing are checked here as well, because their default name
                // is `utf-8`.
                if (!support::unicode::is_valid_utf8(bytes))
                    return support::fail("invalid or missing encoding declaration");
                return std::string(bytes);
            case Builtin::Ascii:
                for (char c : bytes)
                    if (static_cast<unsigned char>(c) >= 0x80) return support::fail("source is not valid ASCII");
                return std::string(bytes);
            case Builtin::Latin1: return latin1_to_utf8(bytes);
        }
    }
    const Codec* codec = find_codec(normalized);
    if (codec == nullptr) {
        // Quotes the name as the file spells it, so that the user can find it in the source.
        return support::fail(fmt::format("unsupported Python source encoding '{}'; {}", name, supported_clause()));
    }
    auto text = iconv_decode(codec->iconv_name, bytes);
    if (!text) return support::fail(fmt::format("source is not valid {}", codec->name));
    return std::move(*text);
}

// CR LF and a lone CR both become LF.
std::string normalize_line_ends(std::string text) {
    // Text without a CR, the common case, is handed back without building a second string.
    if (text.find('\r') == std::string::npos) return text;
    std::string out;
    out.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] != '\r') {
            out += text[index];
            continue;
        }
        out += '\n';
        // Skips the LF of a pair so that it counts once: CR LF CR gives two line ends, not three.
        if (index + 1 < text.size() && text[index + 1] == '\n') ++index;
    }
    return out;
}

}  // namespace

support::Result<std::string> decode_python_source(std::string_view path, std::string_view content) {
    support::Result<std::string> text;
    // The mark settles the encoding: its three bytes are cut off, the rest must be UTF-8, and a
    // declaration in the file is not consulted.
    if (content.starts_with("\xEF\xBB\xBF")) {
        text = decode_declared("utf-8", content.substr(3));
    } else {
        text = decode_declared(find_declaration(content).value_or("utf-8"), content);
    }
    if (!text) return support::fail(fmt::format("Could not parse {}: {}", path, text.error()));
    // Line ends are changed only after decoding, when the text is known to be UTF-8 and a CR byte
    // can only be a real carriage return.
    return normalize_line_ends(std::move(*text));
}

}  // namespace quorv::mapping
