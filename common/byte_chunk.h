#pragma once

// Sixteen bytes tested at once for the bytes of a kind, one bit per byte: the
// scans of the import (line ends and tabs, bytes beyond ASCII) and of the grid
// output (bytes to escape). With SSE2 a chunk is one register and each test a
// few instructions; elsewhere the same tests run a byte at a time. Everything
// here is inline: the callers' loops are the import's hot path.

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvel {

// Whether a chunk's tests run on a register: where they do not, a loop that
// goes a word at a time is faster than one that goes a chunk at a time.
#if defined(__SSE2__)
inline constexpr bool kChunksInRegisters = true;
#else
inline constexpr bool kChunksInRegisters = false;
#endif

class ByteChunk {
public:
    static constexpr int kSize = 16;

    // The 16 bytes at `at`, which need no alignment.
    [[gnu::always_inline]] static ByteChunk Load(const void* at)
    {
        ByteChunk chunk;
#if defined(__SSE2__)
        chunk.bytes_ = _mm_loadu_si128(static_cast<const __m128i*>(at));
#else
        std::memcpy(chunk.bytes_, at, kSize);
#endif
        return chunk;
    }

    // The 8 bytes of `low` then the 8 of `high`, in memory order.
    [[gnu::always_inline]] static ByteChunk FromWords(std::uint64_t low, std::uint64_t high)
    {
        ByteChunk chunk;
#if defined(__SSE2__)
        chunk.bytes_ = _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
#else
        std::memcpy(chunk.bytes_, &low, 8);
        std::memcpy(chunk.bytes_ + 8, &high, 8);
#endif
        return chunk;
    }

    [[gnu::always_inline]] void Store(void* at) const
    {
#if defined(__SSE2__)
        _mm_storeu_si128(static_cast<__m128i*>(at), bytes_);
#else
        std::memcpy(at, bytes_, kSize);
#endif
    }

    // Bit i set when byte i is a CR or a LF, or with kTabs a tab too.
    template <bool kTabs>
    [[gnu::always_inline]] unsigned LineEnds() const
    {
#if defined(__SSE2__)
        __m128i found =
            _mm_or_si128(_mm_cmpeq_epi8(bytes_, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(bytes_, _mm_set1_epi8('\n')));
        if constexpr (kTabs)
            found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes_, _mm_set1_epi8('\t')));
        return static_cast<unsigned>(_mm_movemask_epi8(found));
#else
        return Where([](unsigned char c) { return (kTabs && c == '\t') || c == '\r' || c == '\n'; });
#endif
    }

    // Bit i set when byte i is beyond ASCII (0x80 or above).
    [[gnu::always_inline]] unsigned BeyondAscii() const
    {
#if defined(__SSE2__)
        return static_cast<unsigned>(_mm_movemask_epi8(bytes_));  // the high bits
#else
        return Where([](unsigned char c) { return c >= 0x80; });
#endif
    }

    // Bit i set when byte i is a tab, LF, VT, FF, CR or backslash: the bytes a
    // tab-delimited line escapes, with VT and FF, which lie among them, so
    // that three compares do instead of four. A zero byte is never set.
    [[gnu::always_inline]] unsigned TabsLineBreaksAndBackslashes() const
    {
#if defined(__SSE2__)
        // Tab to CR as one unsigned range, which leaves out the zero byte.
        const __m128i fromTab = _mm_sub_epi8(bytes_, _mm_set1_epi8('\t'));
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(fromTab, _mm_set1_epi8('\r' - '\t')), fromTab);
        return static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(control, _mm_cmpeq_epi8(bytes_, _mm_set1_epi8('\\')))));
#else
        return Where([](unsigned char c) { return (c >= '\t' && c <= '\r') || c == '\\'; });
#endif
    }

private:
#if defined(__SSE2__)
    __m128i bytes_;
#else
    template <typename Test>
    unsigned Where(Test test) const
    {
        unsigned mask = 0;
        for (int i = 0; i < kSize; ++i)
            if (test(bytes_[i]))
                mask |= 1u << i;
        return mask;
    }

    unsigned char bytes_[kSize];
#endif
};

}  // namespace korvel
