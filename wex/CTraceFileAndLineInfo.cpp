/*
 * Formats diagnostic messages and writes them to stdout or to a file. Calling the info object
 * drops messages above the category's level; otherwise the header and the message are built in one
 * stack buffer, which then goes to the output step as a single text. The category's flags choose
 * both the header pieces and the destination. Nothing here adds a line break, so the caller's
 * format has to carry it.
 */
#include "wex/CTraceFileAndLineInfo.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "wex/CWexException.h"
#include "wex/ChTraitsEx.h"

namespace WEX {

const CTraceCategory wexTraceGeneral = {TRACE_FLAG_NAME | TRACE_FLAG_SHORT_SOURCE, 4,
                                        "TraceGeneral", nullptr};

namespace {

// Appends one formatted piece to the header within what is left of the budget.
class HeadWriter {
public:
    // Terminated at once, so the buffer is a valid empty text even if no piece follows.
    explicit HeadWriter(char* buffer) : m_buffer(buffer) { m_buffer[0] = '\0'; }

    template <typename... Args>
    void Piece(const char* format, Args... args) {
        // Each piece starts where the last one ended, and the space offered shrinks by the same
        // amount.
        m_length += ChTraitsEx<char>::FormatNP(m_buffer + m_length, TRACE_HEAD_BUDGET - m_length,
                                               format, args...);
    }

    int32_t Length() const { return m_length; }

private:
    char* m_buffer;
    int32_t m_length = 0;
};

// Gives "b.cpp" for "a/b.cpp"; a path without a slash comes back whole.
const char* ShortSourceName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

void WriteTimePiece(HeadWriter& head) {
    const std::time_t now = std::time(nullptr);
    struct tm local = {};
    localtime_r(&now, &local);
    // The clock is read in whole seconds, so the millisecond field is always 0.
    head.Piece("[%02d,%02d:%02d:%02d.%03d]", local.tm_mday, local.tm_hour, local.tm_min,
               local.tm_sec, 0);
}

void WriteSourcePiece(HeadWriter& head, uint32_t flags, const char* file, int32_t line) {
    if (file == nullptr) {
        return;
    }
    // The full path wins when both source flags are set; with neither, no source is written.
    if (flags & TRACE_FLAG_FULL_SOURCE) {
        head.Piece("[%s(%d)]", file, line);
    } else if (flags & TRACE_FLAG_SHORT_SOURCE) {
        head.Piece("[%s(%d)]", ShortSourceName(file), line);
    }
}

}  // namespace

void CTraceFileAndLineInfo::operator()(const CTraceCategory* category, uint32_t level,
                                       const char* format, ...) const {
    // Checked before any formatting, so a dropped message costs little. TraceVA does not check the
    // level again.
    if (category->level < level) {
        return;
    }
    va_list args;
    va_start(args, format);
    TraceVA(category, level, m_file, m_line, format, args);
    va_end(args);
}

void CTraceFileAndLineInfo::TraceVA(const CTraceCategory* category, uint32_t level,
                                    const char* file, int32_t line, const char* format,
                                    va_list args) const {
    char buffer[TRACE_LINE_SIZE];
    const int32_t headLength = FormatHeadA(category, level, file, line, buffer);
    // A message that does not fit is cut at the end of the line buffer.
    ChTraitsEx<char>::FormatVNP(buffer + headLength, TRACE_LINE_SIZE - headLength, format, args);
    TraceOutputA(category, buffer);
}

int32_t CTraceFileAndLineInfo::FormatHeadA(const CTraceCategory* category, uint32_t level,
                                           const char* file, int32_t line, char* buffer) const {
    const uint32_t flags = category->flags;
    HeadWriter head(buffer);
    if (flags & TRACE_FLAG_NAME) {
        head.Piece("[%s]", static_cast<const char*>(category->name));
    }
    // Both name flags read the same untyped pointer, so a category must set only the one matching
    // its text.
    if (flags & TRACE_FLAG_NAME_WIDE) {
        head.Piece("[%ls]", static_cast<const wchar_t*>(category->name));
    }
    if (flags & TRACE_FLAG_TIME) {
        WriteTimePiece(head);
    }
    // This flag works in reverse: the level appears unless it is set.
    if (!(flags & TRACE_FLAG_NO_LEVEL)) {
        head.Piece("[Level:%d]", static_cast<int>(level));
    }
    WriteSourcePiece(head, flags, file, line);
    if (flags & TRACE_FLAG_PID_TID) {
        head.Piece("[PID:%d][TID:%d]", static_cast<int>(getpid()),
                   static_cast<int32_t>(reinterpret_cast<uintptr_t>(pthread_self())));
    }
    return head.Length();
}

void CTraceFileAndLineInfo::TraceOutputA(const CTraceCategory* category, const char* line) const {
    // A null line counts as empty; with the file flag it still opens the file, writing nothing.
    const uint32_t length = line != nullptr ? static_cast<uint32_t>(std::strlen(line)) : 0;
    if (category->flags & TRACE_FLAG_TO_FILE) {
        (void)FileTraitsTrace<char>::Append(category->filePath, line, length);
        return;
    }
    if (length != 0) {
        // One locked stdio call per line, so lines of two threads never mix.
        std::fwrite(line, 1, length, stdout);
        std::fflush(stdout);
    }
}

uint32_t FileTraitsTrace<char>::Append(const char* path, const void* data, uint32_t size) {
    // Append mode creates a missing file and puts each write at its end.
    std::FILE* file = path != nullptr ? std::fopen(path, "a+b") : nullptr;
    if (file == nullptr) {
        return WEX_E_FAIL;
    }
    if (size != 0) {
        std::fwrite(data, 1, size, file);
    }
    std::fclose(file);
    return 0;
}

}  // namespace WEX

const WEX::CTraceCategory g_MivraToolTrace = {WEX::TRACE_FLAG_NAME | WEX::TRACE_FLAG_SHORT_SOURCE,
                                              3, "TraceDevSock", nullptr};
