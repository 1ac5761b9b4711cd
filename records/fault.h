// Why a line of a record file holds no record, and what the page's view
// says of a whole file: each reason once, with its words for the
// terminal's --summary (English, as its other messages are) and for the
// page's view of the records (Japanese, as the rest of the page is). The
// words may hold {n}, the reason's number (a count of fields, a question,
// a count of records), and the English {s}, the plural's s where {n} is
// not 1.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace records {

enum class Fault : std::uint8_t {
  // A line (summary.cpp).
  kQuotedFieldNotClosed,
  kTextAfterClosingQuote,
  kQuoteInUnquotedField,
  kOtherHeader,
  kFieldCount,
  kAnswerNotBinary,
  kCodeMismatch,
  kAdviceMismatch,
  kNotLocalTime,
  kNoteNotUtf8,
  kNoteControlCharacter,
  kNoteNotShiftJis,
  kRowTooLong,
  // A whole file, in the page's view (web/records_view.cpp).
  kNoHeader,
  kFileNotUtf8,
  kAllReadBefore,
  kSomeReadBefore,
};

struct FaultWords {
  Fault fault;
  std::string_view english;
  std::string_view japanese;
};

inline constexpr std::array kFaultWords{
    FaultWords{Fault::kQuotedFieldNotClosed, "a quoted field is not closed", "引用符で始まる項目が閉じていません"},
    FaultWords{Fault::kTextAfterClosingQuote, "text after a quoted field's closing quote",
               "引用符で閉じた項目のあとに文字があります"},
    FaultWords{Fault::kQuoteInUnquotedField, "a quote inside a field that is not quoted",
               "引用符で囲まれていない項目に引用符があります"},
    FaultWords{Fault::kOtherHeader, "a header other than the record header", "記録とは別の見出しの行です"},
    FaultWords{Fault::kFieldCount, "{n} field{s}, not 9", "項目が {n} 個あります（9 個のはずです）"},
    FaultWords{Fault::kAnswerNotBinary, "q{n} is not 0 or 1", "q{n} が 0 でも 1 でもありません"},
    FaultWords{Fault::kCodeMismatch, "the code does not match the answers", "code が回答と合いません"},
    FaultWords{Fault::kAdviceMismatch, "the advice is not the one the answers give",
               "助言が回答から決まるものと違います"},
    FaultWords{Fault::kNotLocalTime, "recorded_at is not a local time with its offset",
               "recorded_at が時差つきの日時ではありません"},
    FaultWords{Fault::kNoteNotUtf8, "the note is not UTF-8 text", "メモが UTF-8 の文字ではありません"},
    FaultWords{Fault::kNoteControlCharacter, "the note holds a control character", "メモに制御文字があります"},
    FaultWords{Fault::kNoteNotShiftJis, "the note is not Shift_JIS text", "メモが Shift_JIS の文字ではありません"},
    FaultWords{Fault::kRowTooLong, "longer than {n} bytes", "行が長すぎます（{n} バイトを超えています）"},
    FaultWords{Fault::kNoHeader, "not a record file (no header line)",
               "記録のファイルではありません（見出しの行がありません）"},
    FaultWords{Fault::kFileNotUtf8, "not UTF-8 text (Shift_JIS or another encoding)",
               "UTF-8 のファイルではありません（Shift_JIS などで保存されています）。UTF-8 で保存し直してください"},
    FaultWords{Fault::kAllReadBefore, "already read", "すでに読み込み済みです"},
    FaultWords{Fault::kSomeReadBefore, "{n} record{s} already read, not counted again",
               "{n} 件はすでに読み込み済みのため、数えていません"},
};

// A fault found, with its number.
struct FaultFound {
  Fault fault;
  int n = 0;
};

// The words of fault in English or in Japanese, its number put in.
std::string fault_words(Fault fault, int n, bool japanese);

}  // namespace records
