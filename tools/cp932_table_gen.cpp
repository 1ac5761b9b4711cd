// Writes the tables that turn the program's texts into code page 932 bytes
// (at compile time) and that convert between code page 932 and the
// terminal's UTF-8 at run time. The mapping itself is not ours to write:
// every character is handed to the system's converter (iconv), so the bytes
// are exactly what code page 932 says they are, and the program needs no
// converter of its own on a UTF-8 terminal.
//
// Outputs:
//   ENCODE_TABLE  code point to bytes, sorted by code point, one C++
//                 initialiser line per entry, "{0xCODEPOINT, 0xBYTES, LENGTH},"
//                 (for the texts, converted while compiling)
//   PAIRS         both ways in one list of code point and bytes pairs for the
//                 run-time conversion (a single byte as itself, a pair as
//                 lead << 8 | trail), each sorted by code point, in three
//                 arrays of Pair: kBothWays (what the bytes read as, and the
//                 bytes the code point is written as), kReadOnly (bytes that
//                 read as a code point written otherwise), kWrittenOnly (a
//                 code point written as bytes that read as another).

#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace {

class Converter {
 public:
  Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }  // NOLINT(performance-no-int-to-ptr)

  // Converts exactly one character from a fresh state; the number of bytes
  // produced, or 0 when the input is not exactly one convertible character.
  std::size_t convert(const unsigned char* in, std::size_t in_size, unsigned char* out, std::size_t out_size) {
    char* in_ptr = reinterpret_cast<char*>(const_cast<unsigned char*>(in));
    std::size_t in_left = in_size;
    char* out_ptr = reinterpret_cast<char*>(out);
    std::size_t out_left = out_size;
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(handle_, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<std::size_t>(-1) || in_left != 0) {
      return 0;
    }
    return out_size - out_left;
  }

 private:
  iconv_t handle_;
};

constexpr std::uint32_t kLastCodePoint = 0x10FFFF;

bool is_lead_byte(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

std::string entry(const char* format, unsigned a, unsigned b, int c = -1) {
  char line[64];
  if (c < 0) {
    std::snprintf(line, sizeof line, format, a, b);
  } else {
    std::snprintf(line, sizeof line, format, a, b, c);
  }
  return line;
}

// code point to bytes, and bytes to code point, as iconv has them.
using Encodings = std::map<std::uint32_t, unsigned>;
using Decodings = std::map<unsigned, std::uint32_t>;

// Every code point, ASCII included, so that the run-time lookup is iconv's
// answer for each of them.
int write_encode_table(std::ostream& out, Encodings& encodings) {
  Converter converter("CP932", "UTF-32LE");
  if (!converter.ok()) return -1;
  int entries = 0;
  for (std::uint32_t code_point = 0; code_point <= kLastCodePoint; ++code_point) {
    if (code_point >= 0xD800 && code_point <= 0xDFFF) continue;
    const unsigned char in[4] = {static_cast<unsigned char>(code_point), static_cast<unsigned char>(code_point >> 8),
                                 static_cast<unsigned char>(code_point >> 16),
                                 static_cast<unsigned char>(code_point >> 24)};
    unsigned char bytes[4];
    const std::size_t length = converter.convert(in, sizeof in, bytes, sizeof bytes);
    if (length != 1 && length != 2) continue;
    const unsigned value = length == 1 ? bytes[0] : (unsigned{bytes[0]} << 8) | bytes[1];
    out << entry("{0x%04X, 0x%04X, %d},\n", code_point, value, static_cast<int>(length));
    encodings[code_point] = value;
    ++entries;
  }
  return entries;
}

// Every byte that is not a lead byte, and every lead byte with every byte
// after it: whatever iconv reads as exactly one character.
int read_decodings(Decodings& decodings) {
  Converter converter("UTF-32LE", "CP932");
  if (!converter.ok()) return -1;
  int entries = 0;
  auto add = [&](const unsigned char* in, std::size_t size, unsigned value) {
    unsigned char code_point[8];
    if (converter.convert(in, size, code_point, sizeof code_point) != 4) return;
    decodings[value] = code_point[0] | code_point[1] << 8 | code_point[2] << 16 | unsigned{code_point[3]} << 24;
    ++entries;
  };
  for (unsigned first = 0; first <= 0xFF; ++first) {
    if (!is_lead_byte(first)) {
      const unsigned char in[1] = {static_cast<unsigned char>(first)};
      add(in, 1, first);
      continue;
    }
  }
  for (unsigned first = 0x81; first <= 0xFF; ++first) {
    if (!is_lead_byte(first)) continue;
    for (unsigned second = 0; second <= 0xFF; ++second) {
      const unsigned char in[2] = {static_cast<unsigned char>(first), static_cast<unsigned char>(second)};
      add(in, 2, first << 8 | second);
    }
  }
  return entries;
}

// The three lists of PAIRS, from what iconv does each way.
int write_pairs(std::ostream& out, const Encodings& encodings, const Decodings& decodings) {
  std::set<std::pair<std::uint32_t, unsigned>> both, read_only, written_only;
  for (const auto& [bytes, code_point] : decodings) {
    const auto written = encodings.find(code_point);
    (written != encodings.end() && written->second == bytes ? both : read_only).insert({code_point, bytes});
  }
  for (const auto& [code_point, bytes] : encodings) {
    const auto read = decodings.find(bytes);
    if (read == decodings.end() || read->second != code_point) written_only.insert({code_point, bytes});
  }
  int entries = 0;
  for (const auto& [name, pairs] :
       {std::pair{"kBothWays", &both}, {"kReadOnly", &read_only}, {"kWrittenOnly", &written_only}}) {
    out << "constexpr Pair " << name << "[] = {\n";
    for (const auto& [code_point, bytes] : *pairs) {
      // Pairs hold 16 bits each way (code page 932 has nothing outside the
      // BMP), and U+FFFF marks a place no pair fills.
      if (code_point >= 0xFFFF) {
        std::cerr << "cp932_table_gen: code page 932 has a character past U+FFFE\n";
        return 0;
      }
      out << entry("{0x%04X, 0x%04X},\n", code_point, bytes);
      ++entries;
    }
    out << "};\n";
  }
  return entries;
}

constexpr const char* kNoConverter = "cp932_table_gen: the system's iconv has no CP932 converter\n";

bool finish(const char* path, std::ofstream& out, int entries) {
  out.close();
  if (entries < 0) {
    std::cerr << kNoConverter;
    return false;
  }
  if (!out || entries == 0) {
    std::cerr << "cp932_table_gen: could not write " << path << "\n";
    return false;
  }
  return true;
}

constexpr const char* kGenerated = "// Generated by cp932_table_gen from the system's iconv. Do not edit.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: cp932_table_gen ENCODE_TABLE PAIRS\n";
    return 2;
  }
  Encodings encodings;
  std::ofstream encode_out(argv[1]);
  encode_out << kGenerated;
  if (!finish(argv[1], encode_out, write_encode_table(encode_out, encodings))) return 1;
  Decodings decodings;
  if (read_decodings(decodings) <= 0) {
    std::cerr << kNoConverter;
    return 1;
  }
  std::ofstream pairs_out(argv[2]);
  pairs_out << kGenerated;
  return finish(argv[2], pairs_out, write_pairs(pairs_out, encodings, decodings)) ? 0 : 1;
}
