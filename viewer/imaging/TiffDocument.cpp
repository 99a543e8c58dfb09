#include "viewer/imaging/TiffDocument.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/wholefile/WholeFile.h"
#include "viewer/Imaging.h"

namespace imaging {

namespace {

// Bounds against damaged or hostile files: a fax page is 1728 pixels wide
// and a few thousand lines long.
constexpr uint32_t MaxWidth = 1u << 16;
constexpr uint64_t MaxPixels = 1ull << 28;
constexpr tmsize_t MaxAllocation = 256 << 20;

std::string Text(const char* Format, va_list Args) {
    char buffer[1024];
    std::vsnprintf(buffer, sizeof buffer, Format, Args);
    return buffer;
}

template <typename T>
bool Field(TIFF* Tif, uint32_t Tag, T& Value) {
    return TIFFGetField(Tif, Tag, &Value) == 1;
}

}  // namespace

// libtiff's reports of one handle go to its document.
struct TiffErrors {
    static int Error(TIFF*, void* Document, const char*, const char* Format, va_list Args) {
        auto* document = static_cast<TTiffDocument*>(Document);
        document->lastError_ = Text(Format, Args);
        document->reported_ = true;
        return 1;
    }
    // A decoder's warning (a line too long or too short) is damage it has
    // mended as it could.
    static int Warning(TIFF*, void* Document, const char*, const char*, va_list) {
        static_cast<TTiffDocument*>(Document)->reported_ = true;
        return 1;
    }

    // Options for a handle whose reports go to Document.
    static TIFFOpenOptions* Options(TTiffDocument* Document) {
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, MaxAllocation);
        TIFFOpenOptionsSetErrorHandlerExtR(options, Error, Document);
        TIFFOpenOptionsSetWarningHandlerExtR(options, Warning, Document);
        return options;
    }
};

std::vector<int32_t> PlaceRows(const std::vector<TRowRead>& Rows, int32_t RowsPerStrip) {
    const auto height = static_cast<int32_t>(Rows.size());
    const int32_t strip = RowsPerStrip > 0 ? RowsPerStrip : std::max<int32_t>(height, 1);
    std::vector<int32_t> place(Rows.size());
    for (int32_t y = 0; y < height; ++y)
        place[static_cast<std::size_t>(y)] = Rows[static_cast<std::size_t>(y)] == TRowRead::Lost ? -1 : y;
    for (int32_t start = 0; start < height; start += strip) {
        const int32_t end = std::min(height, start + strip);
        // The lost rows at the strip's end, and the last damage before them.
        int32_t tail = end;
        while (tail > start && Rows[static_cast<std::size_t>(tail - 1)] == TRowRead::Lost) --tail;
        if (tail == end || tail == start) continue;
        int32_t damaged = tail - 1;
        while (damaged >= start && Rows[static_cast<std::size_t>(damaged)] == TRowRead::Read) --damaged;
        if (damaged < start) continue;
        const int32_t lost = end - tail;
        for (int32_t y = tail - 1; y > damaged; --y)
            place[static_cast<std::size_t>(y + lost)] = place[static_cast<std::size_t>(y)];
        for (int32_t y = damaged + 1; y <= damaged + lost; ++y) place[static_cast<std::size_t>(y)] = -1;
    }
    return place;
}

std::string DamageNotice(int32_t Page, const std::string& Path, int32_t Lost, int32_t Lines) {
    return "Page " + std::to_string(Page) + " of " + Path + " is damaged: " + std::to_string(Lost) + " of its " +
           std::to_string(Lines) + " lines cannot be read " +
           (Lost == 1 ? "and is left white." : "and are left white.");
}

double TFaxPage::PixelAspect() const {
    if (!(xResolution > 0) || !(yResolution > 0)) return 1.0;
    // A resolution pair that would show a page hundreds of times stretched
    // is damage, not a fax.
    return std::clamp(static_cast<double>(xResolution) / yResolution, 0.1, 10.0);
}

TTiffDocument::TTiffDocument(const std::string& Path) : path_(Path) {
    if (Path.empty()) throw EOleException("No image file is named.");
    struct stat st{};
    if (stat(Path.c_str(), &st) != 0) throw EOleException("The file " + Path + " does not exist.");
    if (!S_ISREG(st.st_mode)) throw EOleException(Path + " is no file.");
    TIFFOpenOptions* options = TiffErrors::Options(this);
    // Read, not mapped: a file cut short while it is shown must give a read
    // error, not a bus error.
    tif_ = TIFFOpenExt(Path.c_str(), "rm", options);
    TIFFOpenOptionsFree(options);
    if (!tif_) Fail(Path + " is no TIFF file that can be read");
    lastError_.clear();
    pageCount_ = static_cast<int32_t>(TIFFNumberOfDirectories(tif_));
    // A chain of directories that leads to one that cannot be read (a file
    // cut short, a damaged offset) counts that one too: it is a page the
    // file claims, and showing it reports why it cannot be shown.
    if (!lastError_.empty()) ++pageCount_;
    lastError_.clear();
    if (pageCount_ <= 0) {
        TIFFClose(tif_);
        tif_ = nullptr;
        Fail(Path + " holds no page");
    }
}

TTiffDocument::~TTiffDocument() {
    if (tif_) TIFFClose(tif_);
}

void TTiffDocument::Fail(const std::string& What) {
    std::string text = What;
    if (!lastError_.empty()) text += ": " + lastError_;
    lastError_.clear();
    if (text.back() != '.') text += '.';
    throw EOleException(text);
}

void TTiffDocument::SelectPage(int32_t N, const std::string& Doing) {
    if (N < 1 || N > pageCount_)
        throw EOleException("Page " + std::to_string(N) + " does not exist; " + path_ + " has " +
                            std::to_string(pageCount_) + (pageCount_ == 1 ? " page." : " pages."));
    lastError_.clear();
    if (!TIFFSetDirectory(tif_, static_cast<tdir_t>(N - 1))) Fail(Doing);
}

void TTiffDocument::CheckFaxPage(int32_t N, const std::string& Doing) {
    SelectPage(N, Doing);
    if (TIFFIsTiled(tif_)) throw EOleException(Doing + ": it is stored in tiles, and a fax page is stored in strips.");
    uint16_t bits = 1, samples = 1;
    TIFFGetFieldDefaulted(tif_, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif_, TIFFTAG_SAMPLESPERPIXEL, &samples);
    if (bits != 1 || samples != 1)
        throw EOleException(Doing + ": it is a " + (samples > 1 ? "colour" : "grey") +
                            " image, and a fax page is black and white.");
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    Field(tif_, TIFFTAG_PHOTOMETRIC, photometric);
    if (photometric != PHOTOMETRIC_MINISWHITE && photometric != PHOTOMETRIC_MINISBLACK)
        throw EOleException(Doing + ": its pixels are no black and white.");
    uint32_t width = 0, height = 0;
    Field(tif_, TIFFTAG_IMAGEWIDTH, width);
    Field(tif_, TIFFTAG_IMAGELENGTH, height);
    if (width == 0 || height == 0 || width > MaxWidth || uint64_t{width} * height > MaxPixels)
        throw EOleException(Doing + ": a page of " + std::to_string(width) + " by " + std::to_string(height) +
                            " pixels is no fax page.");
}

std::shared_ptr<const TFaxPage> TTiffDocument::Page(int32_t N) {
    if (auto hit = cache_.find(N); hit != cache_.end()) {
        recent_.remove(N);
        recent_.push_front(N);
        return hit->second;
    }
    const std::string doing = "Page " + std::to_string(N) + " of " + path_ + " cannot be shown";
    CheckFaxPage(N, doing);
    auto page = std::make_shared<TFaxPage>();
    uint32_t width = 0, height = 0;
    Field(tif_, TIFFTAG_IMAGEWIDTH, width);
    Field(tif_, TIFFTAG_IMAGELENGTH, height);
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    Field(tif_, TIFFTAG_PHOTOMETRIC, photometric);
    Field(tif_, TIFFTAG_XRESOLUTION, page->xResolution);
    Field(tif_, TIFFTAG_YRESOLUTION, page->yResolution);
    page->width = static_cast<int32_t>(width);
    page->height = static_cast<int32_t>(height);
    page->stride = static_cast<int32_t>((width + 7) / 8);
    if (TIFFScanlineSize(tif_) != page->stride) Fail(doing);
    uint32_t rowsPerStrip = height;
    TIFFGetFieldDefaulted(tif_, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    const auto stride = static_cast<std::size_t>(page->stride);
    page->bits.resize(stride * height);
    // A fax from a noisy line has damaged code words: every row that decodes
    // is kept, the decoder going on after a row it cannot read.
    std::vector<TRowRead> rows(height, TRowRead::Read);
    std::string firstError;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = page->bits.data() + static_cast<std::size_t>(y) * stride;
        reported_ = false;
        lastError_.clear();
        if (TIFFReadScanline(tif_, row, y, 0) < 0) {
            rows[y] = TRowRead::Lost;
            if (firstError.empty()) firstError = lastError_;
            continue;
        }
        if (reported_) rows[y] = TRowRead::Reported;
        if (photometric == PHOTOMETRIC_MINISBLACK)
            for (std::size_t i = 0; i < stride; ++i) row[i] = static_cast<uint8_t>(~row[i]);
    }
    lastError_.clear();
    const std::vector<int32_t> place = PlaceRows(rows, static_cast<int32_t>(std::min<uint32_t>(rowsPerStrip, height)));
    // Rows only move down: from the bottom up, each source is read before it is written.
    for (auto y = static_cast<int32_t>(height) - 1; y >= 0; --y) {
        uint8_t* row = page->bits.data() + static_cast<std::size_t>(y) * stride;
        const int32_t from = place[static_cast<std::size_t>(y)];
        if (from < 0) {
            std::fill_n(row, stride, uint8_t{0});
            ++page->lostRows;
        } else if (from != y) {
            std::copy_n(page->bits.data() + static_cast<std::size_t>(from) * stride, stride, row);
        }
    }
    if (page->lostRows == page->height) {
        lastError_ = firstError;
        Fail(doing);
    }
    Keep(N, page);
    return page;
}

void TTiffDocument::Keep(int32_t N, std::shared_ptr<const TFaxPage> Page) {
    cachedBytes_ += Page->bits.size();
    cache_[N] = std::move(Page);
    recent_.push_front(N);
    // The page just decoded stays whatever its size.
    while (cachedBytes_ > CacheBytes && recent_.size() > 1) {
        const int32_t oldest = recent_.back();
        recent_.pop_back();
        cachedBytes_ -= cache_[oldest]->bits.size();
        cache_.erase(oldest);
    }
}

void TTiffDocument::CopyPage(TIFF* Target, int32_t N, int32_t Index, int32_t Count) {
    const std::string doing = "Page " + std::to_string(N) + " of " + path_ + " cannot be written";
    CheckFaxPage(N, doing);
    // The fields that say how the strips are coded and how large a pixel is;
    // the coding comes first, as it decides which of the others exist.
    const uint32_t shorts[] = {TIFFTAG_COMPRESSION,   TIFFTAG_BITSPERSAMPLE, TIFFTAG_SAMPLESPERPIXEL,
                               TIFFTAG_PHOTOMETRIC,   TIFFTAG_FILLORDER,     TIFFTAG_PLANARCONFIG,
                               TIFFTAG_RESOLUTIONUNIT, TIFFTAG_ORIENTATION,  TIFFTAG_PREDICTOR,
                               TIFFTAG_CLEANFAXDATA};
    const uint32_t longs[] = {TIFFTAG_IMAGEWIDTH,  TIFFTAG_IMAGELENGTH,  TIFFTAG_ROWSPERSTRIP,
                              TIFFTAG_SUBFILETYPE, TIFFTAG_GROUP3OPTIONS, TIFFTAG_GROUP4OPTIONS,
                              TIFFTAG_BADFAXLINES, TIFFTAG_CONSECUTIVEBADFAXLINES};
    const uint32_t floats[] = {TIFFTAG_XRESOLUTION, TIFFTAG_YRESOLUTION};
    const std::string writing = "The TIFF file cannot be written";
    for (uint32_t tag : shorts) {
        uint16_t v = 0;
        if (Field(tif_, tag, v) && !TIFFSetField(Target, tag, v)) Fail(writing);
    }
    for (uint32_t tag : longs) {
        uint32_t v = 0;
        if (Field(tif_, tag, v) && !TIFFSetField(Target, tag, v)) Fail(writing);
    }
    for (uint32_t tag : floats) {
        float v = 0;
        if (Field(tif_, tag, v) && !TIFFSetField(Target, tag, v)) Fail(writing);
    }
    TIFFSetField(Target, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(Index), static_cast<uint16_t>(Count));
    const uint32_t strips = TIFFNumberOfStrips(tif_);
    std::vector<uint8_t> data;
    for (uint32_t s = 0; s < strips; ++s) {
        const uint64_t size = TIFFGetStrileByteCount(tif_, s);
        if (size > static_cast<uint64_t>(MaxAllocation)) Fail(doing + ": a strip is too large");
        data.resize(static_cast<std::size_t>(size));
        const tmsize_t n = static_cast<tmsize_t>(size);
        if (TIFFReadRawStrip(tif_, s, data.data(), n) != n) Fail(doing);
        if (TIFFWriteRawStrip(Target, s, data.data(), n) != n) Fail(writing);
    }
    if (!TIFFWriteDirectory(Target)) Fail(writing);
}

void TTiffDocument::WritePages(const std::string& Target, int32_t First, int32_t Last) {
    if (First < 1 || Last < First || Last > pageCount_)
        throw EOleException("Pages " + std::to_string(First) + " to " + std::to_string(Last) + " of " + path_ +
                            " do not exist.");
    if (Target.empty()) throw EOleException("No file is named to write to.");
    // The file is written whole beside the target and takes its place only
    // once it is complete, so that a failure leaves the old file and the
    // shown file may be the target.
    const auto write = [&](int fd) {
        // The TIFF handle closes what it is given; the file stays open for the rename.
        const int own = dup(fd);
        if (own < 0) return false;
        TIFFOpenOptions* options = TiffErrors::Options(this);
        TIFF* out = TIFFFdOpenExt(own, Target.c_str(), "w", options);
        TIFFOpenOptionsFree(options);
        if (!out) {
            close(own);
            Fail("The file " + Target + " cannot be written");
        }
        try {
            for (int32_t n = First; n <= Last; ++n) CopyPage(out, n, n - First, Last - First + 1);
            if (!TIFFFlush(out)) Fail("The file " + Target + " cannot be written");
        } catch (...) {
            TIFFClose(out);
            throw;
        }
        TIFFClose(out);
        return true;
    };
    if (!files::ReplaceFile(Target, write))
        throw EOleException("The file " + Target + " cannot be written: " + std::strerror(errno) + ".");
}

}  // namespace imaging
