// Windows-1252 <-> UTF-16 through iconv, one converter per direction and thread.
#include "ui/AnsiText.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace {

class Converter {
public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts what it can; at an unconvertible input sequence it calls onInvalid(in, left),
  // which appends its own output and returns how many input bytes it consumed.
  template <typename OnInvalid>
  std::string Run(const std::string& input, OnInvalid onInvalid) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string output;
    char buffer[4096];
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    while (inLeft > 0) {
      char* out = buffer;
      size_t outLeft = sizeof buffer;
      const size_t rc = iconv(cd_, &in, &inLeft, &out, &outLeft);
      output.append(buffer, out - buffer);
      if (rc != static_cast<size_t>(-1)) break;
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL (a sequence cut at the end): step over it.
      const size_t used = onInvalid(in, inLeft, output);
      in += used;
      inLeft -= used;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return output;
  }

private:
  iconv_t cd_;
};

// The length of the UTF-8 sequence that starts with this byte (1 for a stray byte).
size_t Utf8Length(unsigned char lead, size_t left) {
  size_t n = 1;
  if (lead >= 0xF0) n = 4;
  else if (lead >= 0xE0) n = 3;
  else if (lead >= 0xC0) n = 2;
  return n < left ? n : left;
}

}  // namespace

QString FromAnsi(const std::string& text) {
  thread_local Converter toUtf8("UTF-8", "WINDOWS-1252");
  const std::string utf8 = toUtf8.Run(text, [](const char* in, size_t, std::string& out) {
    const unsigned char byte = static_cast<unsigned char>(*in);
    out += static_cast<char>(0xC0 | (byte >> 6));
    out += static_cast<char>(0x80 | (byte & 0x3F));
    return size_t{1};
  });
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string ToAnsi(const QString& text) {
  thread_local Converter fromUtf8("WINDOWS-1252", "UTF-8");
  const QByteArray utf8 = text.toUtf8();
  return fromUtf8.Run(std::string(utf8.constData(), utf8.size()),
                      [](const char* in, size_t left, std::string& out) {
                        const unsigned char lead = static_cast<unsigned char>(in[0]);
                        // The undefined bytes of the code page come back as they went in.
                        if (lead == 0xC2 && left >= 2) {
                          const unsigned char next = static_cast<unsigned char>(in[1]);
                          if (next == 0x81 || next == 0x8D || next == 0x8F || next == 0x90 ||
                              next == 0x9D) {
                            out += static_cast<char>(next);
                            return size_t{2};
                          }
                        }
                        out += '?';
                        return Utf8Length(lead, left);
                      });
}
