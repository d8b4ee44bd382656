/*
 * Renders a print job into PDF text held in memory and writes it to a file at the end.
 * TPdfFileCanvas turns each drawing call into PDF content-stream operators appended to the current
 * page's string, and measures text with built-in Helvetica width tables after converting UTF-8 to
 * single-byte WinAnsi. TPdfFilePrinter drives the page list: BeginDoc clears it and opens the
 * first page, NewPage appends another, and EndDoc assembles the catalog, page tree, four font
 * objects and a page and content pair per page, with a cross-reference table of byte offsets. The
 * result goes to a ".partial" file that is synced and then renamed over the target. Text, line,
 * fill and clip calls made while no page is open are dropped.
 */
#include "scripthost/pdf_file_printer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/file_paths.h"
#include "plot/pl_error.h"

namespace tolvek {

namespace {

// 720 pixels per inch against 72 points per inch makes one device pixel a tenth of a point, the
// unit the page matrix scales by 0.1.
constexpr int kPixelsPerInch = 720;
// A4 in tenths of a point.
constexpr int kPageWidth = 5953;
// 8419 tenths is 841.9 points; this value sets the geometry, the matrix translation in StartPage
// and the MediaBox height.
constexpr int kPageHeight = 8419;

// Glyph widths of the standard fonts for the characters 32..126, in thousandths of the size.
constexpr short kHelvetica[95] = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,  //  !"#$%&'()*+,-./
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,  // 0-9:;<=>?
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,  // @A-O
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,   // P-Z[\]^_
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,   // `a-o
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584};       // p-z{|}~
constexpr short kHelveticaBold[95] = {
    278, 333, 474, 556, 556, 889, 722, 238, 333, 333, 389, 584, 278, 333, 278, 278,
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 333, 333, 584, 584, 584, 611,
    975, 722, 722, 722, 722, 667, 611, 778, 722, 278, 556, 722, 611, 833, 722, 778,
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 333, 278, 333, 584, 556,
    333, 556, 611, 556, 611, 556, 333, 611, 611, 278, 278, 556, 278, 889, 611, 611,
    611, 611, 389, 556, 333, 611, 556, 778, 556, 556, 500, 389, 280, 389, 584};

// Ascent and descent of the standard sans fonts, in thousandths of the size.
constexpr int kAscent = 905;
constexpr int kDescent = 212;

// 24 bytes hold any long long (at most 20 characters with the sign), so the to_chars result needs
// no error check.
void AppendNumber(std::string& out, long long value) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// Colour components as PDF reals with three decimals ("0.502").
void AppendColor(std::string& out, TPLColor color) {
  for (int shift : {16, 8, 0}) {
    // Integer division truncates: a component of 128 gives 128000 / 255 = 501, written "0.501";
    // 255 gives 1000, written "1.000".
    const int thousandths = static_cast<int>(((color >> shift) & 0xFF) * 1000 / 255);
    // The integer part is only ever 0 or 1.
    AppendNumber(out, thousandths / 1000);
    out += '.';
    const int fraction = thousandths % 1000;
    out += static_cast<char>('0' + fraction / 100);
    out += static_cast<char>('0' + fraction / 10 % 10);
    out += static_cast<char>('0' + fraction % 10);
    out += ' ';
  }
}

}  // namespace

// Sums table widths per byte; bytes outside 32..126, such as WinAnsi letters above 127, take a
// fixed 556 (or 611 bold). Example: "Ab" regular is 667 + 556 = 1223 thousandths.
int PdfTextWidth(std::string_view text, bool bold) {
  const short* table = bold ? kHelveticaBold : kHelvetica;
  int width = 0;
  for (unsigned char c : text) width += c >= 32 && c <= 126 ? table[c - 32] : (bold ? 611 : 556);
  return width;
}

// ASCII passes through, and decoded code points 0xA0..0xFF become that single byte; every other
// decoded code point, including 0x80..0x9F, becomes '?'. Example: C3 A9 decodes to 0xE9 and yields
// one byte E9, while E2 82 AC decodes to 0x20AC and yields '?'.
std::string PdfWinAnsi(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // A well-formed UTF-8 sequence becomes its code point; any other byte is taken as Latin-1.
    int length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    // A sequence cut off by the end of the text is invalid rather than read past the end.
    bool valid = length > 0 && i + static_cast<size_t>(length) <= text.size();
    // For length 0 the mask result is unused because valid is already false.
    uint32_t code = length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
    for (int k = 1; valid && k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
      valid = (next & 0xC0) == 0x80;
      code = code << 6 | (next & 0x3F);
    }
    // Only the lead byte is consumed, so any following bytes are examined again one at a time.
    if (!valid) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    out += code >= 0xA0 && code <= 0xFF ? static_cast<char>(code) : '?';
    i += static_cast<size_t>(length);
  }
  return out;
}

// The canvas records each page's content stream; device pixels are tenths of a point with y
// downwards, which one matrix at the start of every page maps onto PDF's points upwards.
class TPdfFileCanvas : public TPLCanvas {
public:
  int PixelsPerInchX() const override { return kPixelsPerInch; }
  int PixelsPerInchY() const override { return kPixelsPerInch; }

  void SelectFont(const std::string&, int pointSize, unsigned style) override {
    // The font name is ignored. Size is kept in device pixels: 10 points become 100 pixels, and
    // sizes below 1 count as 1.
    fontSize_ = std::max(pointSize, 1) * kPixelsPerInch / 72;
    bold_ = (style & fsBold) != 0;
    italic_ = (style & fsItalic) != 0;
  }
  TPLFontMetrics FontMetrics() override {
    TPLFontMetrics m;
    // Rounds to the nearest pixel: at size 100, ascent is (90500 + 500) / 1000 = 91 and descent
    // 21, so height is 112 and internal leading 12.
    m.ascent = (fontSize_ * kAscent + 500) / 1000;
    m.descent = (fontSize_ * kDescent + 500) / 1000;
    m.height = m.ascent + m.descent;
    m.internalLeading = m.height - fontSize_;
    return m;
  }
  TPLSize TextExtent(std::string_view text) override {
    const std::string bytes = PdfWinAnsi(text);
    // Measures the converted bytes so the width matches what TextOut writes: "Ab" at size 100 is
    // (1223 * 100 + 500) / 1000 = 122.
    return {static_cast<int>((static_cast<long long>(PdfTextWidth(bytes, bold_)) * fontSize_ + 500) / 1000),
            FontMetrics().height};
  }
  void SetTextColor(TPLColor color) override { textColor_ = color; }
  void TextOut(int x, int y, std::string_view text) override {
    if (!page_) return;
    const std::string bytes = PdfWinAnsi(text);
    std::string& out = *page_;
    out += "BT ";
    AppendColor(out, textColor_);
    out += "rg /F";
    // Picks /F1 regular, /F2 bold, /F3 italic or /F4 bold italic, matching the order of the font
    // objects EndDoc writes as objects 3..6.
    AppendNumber(out, (bold_ ? 1 : 0) + (italic_ ? 2 : 0) + 1);
    out += ' ';
    AppendNumber(out, fontSize_);
    // The text matrix flips y once more so glyphs stand upright under the page's flipped matrix; y
    // is the top of the text, so the baseline goes ascent pixels lower.
    out += " Tf 1 0 0 -1 ";
    AppendNumber(out, x);
    out += ' ';
    AppendNumber(out, y + FontMetrics().ascent);
    out += " Tm (";
    // Parentheses and backslashes are escaped, and other unprintable bytes are written as three
    // octal digits: byte E9 becomes \351.
    for (unsigned char c : bytes) {
      if (c == '(' || c == ')' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c < 32 || c >= 127) {
        out += '\\';
        out += static_cast<char>('0' + (c >> 6));
        out += static_cast<char>('0' + ((c >> 3) & 7));
        out += static_cast<char>('0' + (c & 7));
      } else {
        out += static_cast<char>(c);
      }
    }
    out += ") Tj ET\n";
  }

  // Width is at least 1; psDot becomes the dash pattern [10 20], and every other style draws
  // solid.
  void SelectPen(int width, TPLColor color, TPLPenStyle style) override {
    penWidth_ = std::max(width, 1);
    penColor_ = color;
    penDotted_ = style == TPLPenStyle::psDot;
  }
  void MoveTo(int x, int y) override { at_ = {x, y}; }
  void LineTo(int x, int y) override {
    const TPLPoint points[2] = {at_, {x, y}};
    Polyline(points, 2);
  }
  // Starts a new output line every eight points, and leaves at_ at the last point so a following
  // LineTo continues from there.
  void Polyline(const TPLPoint* points, size_t count) override {
    if (!page_ || count == 0) return;
    std::string& out = *page_;
    StrokeState(out);
    for (size_t i = 0; i < count; ++i) {
      AppendNumber(out, points[i].x);
      out += ' ';
      AppendNumber(out, points[i].y);
      out += i == 0 ? " m " : " l ";
      if (i % 8 == 7) out += '\n';
    }
    out += "S\n";
    at_ = points[count - 1];
  }
  // Sets only the fill colour, which TextOut also sets on each call, so the cached stroke state
  // stays valid.
  void FillRect(const TPLRect& rect, TPLColor color) override {
    if (!page_) return;
    std::string& out = *page_;
    AppendColor(out, color);
    out += "rg ";
    AppendRect(out, rect);
    out += " re f\n";
  }
  // "q" saves the graphics state, so each PushClip must be matched by a PopClip, whose "Q" ends
  // the clip.
  void PushClip(const TPLRect& rect) override {
    if (!page_) return;
    std::string& out = *page_;
    out += "q ";
    AppendRect(out, rect);
    out += " re W n\n";
  }
  void PopClip() override {
    if (!page_) return;
    *page_ += "Q\n";
    // The restore also brought back the stroke state of before the clip.
    strokeWritten_ = false;
  }

  // The matrix maps device (x, y) to points (x / 10, 841.9 - y / 10), so device (0, 8419) lands at
  // the bottom left. page_ is set again after emplace_back because growing the vector can move the
  // strings.
  void StartPage() {
    pages_.emplace_back();
    page_ = &pages_.back();
    strokeWritten_ = false;
    *page_ += "0.1 0 0 -0.1 0 ";
    AppendNumber(*page_, kPageHeight / 10);
    *page_ += ".";
    AppendNumber(*page_, kPageHeight % 10);
    *page_ += " cm\n";
  }
  // With page_ null, drawing calls write nothing until the next StartPage.
  void Clear() {
    pages_.clear();
    page_ = nullptr;
  }
  const std::vector<std::string>& Pages() const { return pages_; }

private:
  static void AppendRect(std::string& out, const TPLRect& r) {
    AppendNumber(out, r.left);
    out += ' ';
    AppendNumber(out, r.top);
    out += ' ';
    AppendNumber(out, r.Width());
    out += ' ';
    AppendNumber(out, r.Height());
  }
  // Writes width, stroke colour and dash only when the pen differs from what this page's graphics
  // state already holds.
  void StrokeState(std::string& out) {
    if (strokeWritten_ && writtenWidth_ == penWidth_ && writtenColor_ == penColor_ && writtenDotted_ == penDotted_)
      return;
    AppendNumber(out, penWidth_);
    out += " w ";
    AppendColor(out, penColor_);
    out += penDotted_ ? "RG [10 20] 0 d\n" : "RG [] 0 d\n";
    strokeWritten_ = true;
    writtenWidth_ = penWidth_;
    writtenColor_ = penColor_;
    writtenDotted_ = penDotted_;
  }

  // One content stream per page, in page order.
  std::vector<std::string> pages_;
  // Points at the last element of pages_, or null when no page is open.
  std::string* page_ = nullptr;
  int fontSize_ = 100;
  bool bold_ = false;
  bool italic_ = false;
  TPLColor textColor_ = clBlack;
  int penWidth_ = 1;
  TPLColor penColor_ = clBlack;
  bool penDotted_ = false;
  // Whether the written* fields describe the current graphics state; it is reset by StartPage and
  // PopClip.
  bool strokeWritten_ = false;
  int writtenWidth_ = 0;
  TPLColor writtenColor_ = 0;
  bool writtenDotted_ = false;
  // The current point that LineTo draws from.
  TPLPoint at_;
};

TPdfFilePrinter::TPdfFilePrinter(std::string fileName)
    : fileName_(std::move(fileName)), canvas_(std::make_unique<TPdfFileCanvas>()) {}

TPdfFilePrinter::~TPdfFilePrinter() = default;

// The resolution equals the paper size in device pixels: 5953 by 8419 on 210 by 297 mm.
TPLPrinterGeometry TPdfFilePrinter::Geometry() const {
  TPLPrinterGeometry g;
  g.horzRes = kPageWidth;
  g.vertRes = kPageHeight;
  g.horzSizeMM = 210.0;
  g.vertSizeMM = 297.0;
  g.paperWidth = kPageWidth;
  g.paperHeight = kPageHeight;
  return g;
}

TPLCanvas& TPdfFilePrinter::Canvas() { return *canvas_; }

int TPdfFilePrinter::PageCount() const { return static_cast<int>(canvas_->Pages().size()); }

// Drops any pages left from an earlier document before opening the first page.
void TPdfFilePrinter::BeginDoc() {
  canvas_->Clear();
  canvas_->StartPage();
}

void TPdfFilePrinter::NewPage() { canvas_->StartPage(); }

void TPdfFilePrinter::Abort() { canvas_->Clear(); }

// The object lambda numbers objects by call order, so the calls must follow the hard-coded
// numbering: page i is object 7 + 2i and its content 8 + 2i. With two pages, Kids is "7 0 R 9 0
// R", the contents are 8 and 10, and /Size is 11.
void TPdfFilePrinter::EndDoc() {
  const std::vector<std::string>& pages = canvas_->Pages();
  // Objects: 1 catalog, 2 page tree, 3..6 fonts, then a page and its content per page.
  std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  // The byte offset is taken before the object header, as the cross-reference table needs; the
  // object number is the count after the push.
  auto object = [&](const std::string& body) {
    offsets.push_back(pdf.size());
    AppendNumber(pdf, static_cast<long long>(offsets.size()));
    pdf += " 0 obj\n";
    pdf += body;
    pdf += "\nendobj\n";
  };
  object("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (size_t i = 0; i < pages.size(); ++i) {
    AppendNumber(kids, static_cast<long long>(7 + 2 * i));
    kids += " 0 R ";
  }
  std::string tree = "<< /Type /Pages /Kids [ " + kids + "] /Count ";
  AppendNumber(tree, static_cast<long long>(pages.size()));
  // The MediaBox of 595.3 by 841.9 points is kPageWidth and kPageHeight divided by ten.
  tree += " /MediaBox [0 0 595.3 841.9] >>";
  object(tree);
  for (const char* face : {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"})
    object(std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + face + " /Encoding /WinAnsiEncoding >>");
  for (size_t i = 0; i < pages.size(); ++i) {
    std::string page = "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 3 0 R /F2 4 0 R /F3 5 0 R "
                       "/F4 6 0 R >> >> /Contents ";
    AppendNumber(page, static_cast<long long>(8 + 2 * i));
    page += " 0 R >>";
    object(page);
    std::string content = "<< /Length ";
    // The length counts exactly the stream bytes between "stream\n" and "endstream".
    AppendNumber(content, static_cast<long long>(pages[i].size()));
    content += " >>\nstream\n" + pages[i] + "endstream";
    object(content);
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 ";
  AppendNumber(pdf, static_cast<long long>(offsets.size() + 1));
  // Object 0 is the fixed head of the free list, so the table has one entry more than there are
  // objects.
  pdf += "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    std::string digits;
    AppendNumber(digits, static_cast<long long>(offset));
    // Each entry needs a ten-digit offset: 15 becomes 0000000015.
    pdf += std::string(10 - std::min<size_t>(10, digits.size()), '0') + digits + " 00000 n \n";
  }
  pdf += "trailer\n<< /Size ";
  AppendNumber(pdf, static_cast<long long>(offsets.size() + 1));
  pdf += " /Root 1 0 R >>\nstartxref\n";
  AppendNumber(pdf, static_cast<long long>(xref));
  pdf += "\n%%EOF\n";
  // The pages are discarded before the write, so after a failed write PageCount is 0 as well.
  canvas_->Clear();

  // Written beside the target and renamed over it, so a failed write keeps an earlier file.
  const std::string target = NativePath(fileName_);
  const std::string temporary = target + ".partial";
  // Removes the temporary file and throws; it does not return, so the code after each call to it
  // runs only on success.
  auto fail = [&](int error) {
    ::unlink(temporary.c_str());
    throw EPLError("cannot write PDF file '" + fileName_ + "': " + std::strerror(error));
  };
  // O_TRUNC overwrites a ".partial" file left by an earlier failed run; the mode is subject to the
  // process umask.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) fail(errno);
  size_t written = 0;
  // Loops over short writes and retries on EINTR; a write of zero bytes is reported as ENOSPC so
  // the loop cannot spin.
  while (written < pdf.size()) {
    const ssize_t n = ::write(fd, pdf.data() + written, pdf.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : ENOSPC;
      ::close(fd);
      fail(error);
    }
    written += static_cast<size_t>(n);
  }
  // The data is synced before the rename makes it visible under the target name; an fsync error
  // takes precedence over a close error.
  const int synced = ::fsync(fd) == 0 ? 0 : errno;
  if (::close(fd) != 0 && synced == 0) fail(errno);
  if (synced != 0) fail(synced);
  // rename replaces an existing target in one step, so readers see either the old file or the
  // complete new one.
  if (::rename(temporary.c_str(), target.c_str()) != 0) fail(errno);
}

}  // namespace tolvek
