// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/Messages.h"

#include "data/Captions.h"

#include <cstdlib>
#include <string_view>

namespace {

// The templates of every kind in English, Simplified and Traditional (Taiwan
// vocabulary). Placeholders: {text} the cell as given, {value} a limit, an id
// or a count, {name} and {current} names, {first} where an id came first.
struct TTemplate {
    // Read only by InKindOrder. FormatMessage finds a template by its position in the array, not
    // by searching for its kind.
    TMessageKind Kind;
    // Indexed by the value of TLanguage, so the order must stay English, Simplified, Traditional.
    // The views point at string literals, which last as long as the program.
    std::string_view Texts[3];
};

// A new kind needs its row here at the same position as in the enum, or the static_assert below
// stops the build. That check looks at the kinds and their number alone, so the three texts of a
// row and the placeholders they share have to be compared by eye.
constexpr TTemplate Templates[] = {
    {TMessageKind::NotTableFile, {"not a table file", "不是表格文件", "不是表格檔案"}},
    {TMessageKind::NotTableSheet, {"not a table sheet", "不是表格工作表", "不是表格工作表"}},
    {TMessageKind::NoHeaderLine, {"no header line", "没有标题行", "沒有標題列"}},
    {TMessageKind::NotUtf8,
     {"not UTF-8 text (it looks like {value}); save it from the spreadsheet as \"CSV UTF-8\"",
      "不是 UTF-8 文本（看起来是 {value}）；请在电子表格程序中另存为“CSV UTF-8”",
      "不是 UTF-8 文字（看起來是 {value}）；請在試算表程式中另存為「CSV UTF-8」"}},
    {TMessageKind::NulByte,
     {"holds a NUL byte: not a text table (a UTF-16 file saved without its byte-order mark?)",
      "含有空字符（值为 0 的字节），不是文本表格（可能是没有字节顺序标记的 UTF-16 文件）",
      "含有空字元（值為 0 的位元組），不是文字表格（可能是沒有位元組順序標記的 UTF-16 檔案）"}},
    {TMessageKind::TooManyLines,
     {"more than {value} lines: no table has that many rows; the rest is not read",
      "超过 {value} 行，没有哪个表格有这么多记录；其余部分未读取",
      "超過 {value} 行，沒有任何表格有這麼多筆記錄；其餘部分未讀取"}},
    {TMessageKind::TooManyCells,
     {"more than {value} fields in all: no table has that many; the rest is not read",
      "字段总数超过 {value} 个，没有哪个表格有这么多字段；其余部分未读取",
      "欄位總數超過 {value} 個，沒有任何表格有這麼多欄位；其餘部分未讀取"}},
    {TMessageKind::QuotedFieldNotClosed,
     {"malformed line: a quoted field is not closed", "格式有误的行：引号中的字段没有结束",
      "格式有誤的行：引號中的欄位沒有結束"}},
    {TMessageKind::TextAfterQuote,
     {"malformed line: text after the closing quote of a field", "格式有误的行：字段的结束引号后还有文字",
      "格式有誤的行：欄位的結束引號後還有文字"}},
    {TMessageKind::QuoteInField,
     {"malformed line: a quote inside an unquoted field", "格式有误的行：没有引号的字段中有引号",
      "格式有誤的行：沒有引號的欄位中有引號"}},
    {TMessageKind::FieldCount,
     {"malformed line: {text} fields, the header has {value}", "格式有误的行：有 {text} 个字段，标题行有 {value} 个",
      "格式有誤的行：有 {text} 個欄位，標題列有 {value} 個"}},
    {TMessageKind::ValueWithoutHeader,
     {"a value in a column without a header", "这一列没有标题，其中的值无法读取", "這一欄沒有標題，其中的值無法讀取"}},
    {TMessageKind::TooManyFields,
     {"malformed line: more than {value} fields", "格式有误的行：字段超过 {value} 个",
      "格式有誤的行：欄位超過 {value} 個"}},
    {TMessageKind::FormulaWithoutValue,
     {"a formula whose value was never saved; open the workbook in a spreadsheet program and save it again",
      "公式的计算结果没有保存在文件中；请用电子表格程序打开工作簿并重新保存",
      "公式的計算結果沒有儲存在檔案中；請用試算表程式開啟活頁簿並重新儲存"}},
    {TMessageKind::ColumnTwice, {"column appears twice", "这一列出现了两次", "這一欄出現了兩次"}},
    {TMessageKind::UnknownColumn, {"unknown column", "未知的列", "未知的欄"}},
    {TMessageKind::NoIdColumn, {"no id column", "没有编号列", "沒有編號欄"}},
    {TMessageKind::RewrittenId,
     {"{text} looks like an id that a spreadsheet turned into a number; keep the id columns as text",
      "{text} 像是被电子表格改成了数字的编号；请把编号列保持为文本",
      "{text} 像是被試算表改成了數字的編號；請把編號欄保持為文字"}},
    {TMessageKind::NotAnId,
     {"{text} is not an id of this table", "{text} 不是这个表格的编号", "{text} 不是這個表格的編號"}},
    {TMessageKind::IdTwice,
     {"{text} appears twice (first on {first})", "{text} 出现了两次（第一次在{first}）",
      "{text} 出現了兩次（第一次在{first}）"}},
    {TMessageKind::PoachBytes,
     {"the bytes of this field hold the poach table (poach.csv, poach2) in this file; leave the cell empty",
      "这个字段的字节在本文件中存放着密猎表的数据（见 poach.csv）；请让这一格留空",
      "這個欄位的位元組在本檔案中存放著密獵表的資料（見 poach.csv）；請讓這一格留空"}},
    {TMessageKind::NoSuchField,
     {"{text} is given for a row that has no such field", "这条记录没有这个字段，却给了值 {text}",
      "這筆記錄沒有這個欄位，卻給了值 {text}"}},
    {TMessageKind::NotHexId, {"{text} is not a hexadecimal id", "{text} 不是十六进制编号", "{text} 不是十六進位編號"}},
    {TMessageKind::NotNumber, {"{text} is not a number", "{text} 不是数字", "{text} 不是數字"}},
    {TMessageKind::NotWholeNumber, {"{text} is not a whole number", "{text} 不是整数", "{text} 不是整數"}},
    {TMessageKind::NotFlag, {"{text} is not 0 or 1", "{text} 不是 0 或 1", "{text} 不是 0 或 1"}},
    {TMessageKind::AboveMax,
     {"{text} is above the largest value {value}", "{text} 大于最大值 {value}", "{text} 大於最大值 {value}"}},
    {TMessageKind::BelowMin,
     {"{text} is below the smallest value {value}", "{text} 小于最小值 {value}", "{text} 小於最小值 {value}"}},
    {TMessageKind::NameMismatch,
     {"{name} is not the name of {value} ({current}); the id is taken",
      "{name} 不是 {value} 的名称（{current}）；按编号导入", "{name} 不是 {value} 的名稱（{current}）；按編號匯入"}},
    {TMessageKind::ReadAsEncoding,
     {"read as {value}, not UTF-8", "按 {value} 编码读取（不是 UTF-8）", "按 {value} 編碼讀取（不是 UTF-8）"}},
};

// Every kind has its template, in enum order.
constexpr bool InKindOrder()
{
    // Count_ serves as the number of kinds because it is the last enumerator and the values run
    // from 0. Comparing sizes first catches a kind without a row at the end of the table, which
    // the loop below would not notice.
    if (std::size(Templates) != static_cast<size_t>(TMessageKind::Count_))
        return false;
    for (size_t k = 0; k < std::size(Templates); ++k)
        if (Templates[k].Kind != static_cast<TMessageKind>(k))
            return false;
    return true;
}
// FormatMessage relies on this when it uses a kind as an index into Templates.
static_assert(InKindOrder(), "one template per message kind, in enum order");

// Column letters have no zero digit, so each step works on n - 1. Column 27 starts with n = 28: 27
// % 26 = 1 gives B, then n = 27 / 26 = 1 puts A before it, which makes AB. Column 25 gives Z and
// stops, since 25 / 26 is 0. Column -1 gives an empty text.
std::string ColumnLetters(int column)
{
    std::string letters;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    return letters;
}

// A line of a CSV file; a row of a worksheet (Taiwan calls rows 列).
std::string LineText(int line, bool workbook, TLanguage language)
{
    const std::string n = std::to_string(line);
    switch (language) {
    case TLanguage::English: return (workbook ? "row " : "line ") + n;
    case TLanguage::Simplified: return "第 " + n + " 行";
    case TLanguage::Traditional: return "第 " + n + (workbook ? " 列" : " 行");
    }
    // Reached only by a value that is none of the enumerators; the bare number still tells the
    // place.
    return n;
}

// "items.csv:12" or "items!C12" in English; the line in words in Chinese
// ("items.csv 第 12 行"), a worksheet's cell as spreadsheets name it.
std::string Location(const TMessage& m, TLanguage language)
{
    if (m.Line <= 0)
        return m.Sheet;
    if (m.Workbook)
        return m.Sheet + "!" + (m.Column >= 0 ? ColumnLetters(m.Column) : std::string()) + std::to_string(m.Line);
    if (language == TLanguage::English)
        return m.Sheet + ":" + std::to_string(m.Line);
    // Workbooks have returned above, so this is a CSV line, and false picks that wording in
    // Traditional too.
    return m.Sheet + " " + LineText(m.Line, false, language);
}

// The template with its placeholders filled in one pass, so that a cell's
// own text is never read as a placeholder.
std::string Fill(std::string_view pattern, const TMessage& m, TLanguage language)
{
    std::string out;
    for (size_t at = 0; at < pattern.size();) {
        const size_t open = pattern.find('{', at);
        // When no opening brace is left, close becomes npos as well, so the one test below covers
        // both plain remaining text and a brace that is not closed. Either way the rest is copied
        // as it stands.
        const size_t close = open == std::string_view::npos ? open : pattern.find('}', open);
        if (close == std::string_view::npos) {
            out += pattern.substr(at);
            break;
        }
        out += pattern.substr(at, open - at);
        const std::string_view name = pattern.substr(open + 1, close - open - 1);
        if (name == "text")
            out += m.Text;
        else if (name == "value")
            out += m.Value;
        else if (name == "name")
            out += m.Name;
        else if (name == "current")
            out += m.Current;
        else if (name == "first")
            out += LineText(std::atoi(m.Value.c_str()), m.Workbook, language);
        // The search goes on in the pattern, not in out, so a cell containing {value} is shown
        // with those very characters.
        at = close + 1;
    }
    return out;
}

}  // namespace

TLanguage LanguageOf(TEdition edition)
{
    // English is no edition's language, so a caller that wants it has to pass it to the formatting
    // functions itself.
    return edition == TEdition::Traditional ? TLanguage::Traditional : TLanguage::Simplified;
}

std::string FormatMessage(const TMessage& m, TLanguage language)
{
    const size_t k = static_cast<size_t>(m.Kind);
    // A kind outside the table, Count_ included, gets an empty body instead of an index past the
    // end; the location is still reported.
    const std::string body =
        Fill(k < std::size(Templates) ? Templates[k].Texts[static_cast<size_t>(language)] : "", m, language);
    const std::string where = Location(m, language);
    // The key is left as it is in English. Without a key its colon goes too, giving "items.csv:12:
    // " before the body.
    if (language == TLanguage::English)
        return where + (m.Key.empty() ? "" : ":" + m.Key) + ": " + body;
    // The column by its caption, as the pages and the workbook's header name it.
    const TEdition edition = language == TLanguage::Traditional ? TEdition::Traditional : TEdition::Simplified;
    const std::string column = m.Key.empty() ? std::string() : "「" + ColumnCaption(m.Table, m.Key, edition) + "」";
    return where + column + "：" + body;
}

std::vector<std::string> FormatMessages(std::span<const TMessage> messages, TLanguage language)
{
    std::vector<std::string> texts;
    texts.reserve(messages.size());
    for (const TMessage& m : messages)
        texts.push_back(FormatMessage(m, language));
    return texts;
}

std::string FormatMoreErrors(int count, TLanguage language)
{
    const std::string n = std::to_string(count);
    switch (language) {
    // Only English changes with the number: 1 gives "and 1 more error", 2 gives "and 2 more
    // errors".
    case TLanguage::English: return "and " + n + (count == 1 ? " more error" : " more errors");
    case TLanguage::Simplified: return "……另有 " + n + " 处错误";
    case TLanguage::Traditional: return "……另有 " + n + " 處錯誤";
    }
    return n;
}

std::string QuotedText(std::string_view text)
{
    // Counts the bytes that begin a character and cuts where the first one too many begins, so no
    // multi-byte character is split. With 61 characters of three bytes each, the cut falls at byte
    // 180, after the 60th. Exactly 60 characters come back whole, without the ellipsis.
    size_t at = 0;
    for (size_t characters = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            continue;  // inside a character
        if (characters++ == QuotedCharacters)
            return std::string(text.substr(0, at)) + "…";
    }
    return std::string(text);
}
