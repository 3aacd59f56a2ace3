// The diagnostic trace: one line per call, a header of bracketed pieces chosen by the
// category's flags, then the caller's message. Lines are built on the caller's stack.
#pragma once

#include <cstdarg>
#include <cstdint>

namespace WEX {

enum : uint32_t {
    TRACE_FLAG_NAME = 0x00000001,
    TRACE_FLAG_NAME_WIDE = 0x00000002,
    TRACE_FLAG_TIME = 0x00000004,
    TRACE_FLAG_FULL_SOURCE = 0x00000008,
    TRACE_FLAG_SHORT_SOURCE = 0x00000010,
    TRACE_FLAG_PID_TID = 0x00000020,
    TRACE_FLAG_NO_LEVEL = 0x00000040,
    TRACE_FLAG_TO_FILE = 0x01000000,
};

constexpr int TRACE_LINE_SIZE = 2048;
constexpr int TRACE_HEAD_BUDGET = 1024;

struct CTraceCategory {
    uint32_t flags;
    uint32_t level;        // highest level written
    const void* name;      // char text, or wchar_t text with TRACE_FLAG_NAME_WIDE
    const char* filePath;  // destination with TRACE_FLAG_TO_FILE
};

extern const CTraceCategory wexTraceGeneral;

class CTraceFileAndLineInfo {
public:
    constexpr CTraceFileAndLineInfo(const char* file, int32_t line) : m_file(file), m_line(line) {}

    void operator()(const CTraceCategory* category, uint32_t level, const char* format, ...) const
        __attribute__((format(printf, 4, 5)));

    void TraceVA(const CTraceCategory* category, uint32_t level, const char* file, int32_t line,
                 const char* format, va_list args) const;
    // Writes the header into buffer (at least TRACE_HEAD_BUDGET bytes) and returns its length.
    int32_t FormatHeadA(const CTraceCategory* category, uint32_t level, const char* file,
                        int32_t line, char* buffer) const;
    void TraceOutputA(const CTraceCategory* category, const char* line) const;

private:
    const char* m_file;
    int32_t m_line;
};

template <typename T>
struct FileTraitsTrace;

template <>
struct FileTraitsTrace<char> {
    // 0 on success, 0x80004005 when the file cannot be opened.
    static uint32_t Append(const char* path, const void* data, uint32_t size);
};

}  // namespace WEX

// The tool's own category, "TraceDevSock".
extern const WEX::CTraceCategory g_MivraToolTrace;

#define WEX_TRACE (WEX::CTraceFileAndLineInfo(__FILE__, __LINE__))
