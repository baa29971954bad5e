// Byte scan: the searches over a line's bytes, sixteen bytes at a time
// where the processor has SSE2, for the input reader, the field cursor and
// the daily file's reader. Inline, as each runs once or more per line.
#ifndef FERROW_CONVERTER_BYTE_SCAN_H
#define FERROW_CONVERTER_BYTE_SCAN_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Bits set in each byte value. The baseline x86-64 instruction set has no
// population count, so the compiler's own would be a library call; a loop
// over the bits mispredicts once per block; two loads from this do neither.
struct BitCounts {
  unsigned char of[256];
};

constexpr BitCounts make_bit_counts() {
  BitCounts table{};
  for (int i = 1; i < 256; ++i) {
    table.of[i] = static_cast<unsigned char>(table.of[i / 2] + (i & 1));
  }
  return table;
}

inline constexpr BitCounts BIT_COUNTS = make_bit_counts();

// The bits set in a 16-bit mask.
inline int32_t bits_set16(unsigned mask) {
  return BIT_COUNTS.of[mask & 0xFFU] + BIT_COUNTS.of[(mask >> 8) & 0xFFU];
}

constexpr uint64_t BYTE_ONES = 0x0101010101010101ULL;
constexpr uint64_t BYTE_LOW_SEVEN = 0x7F7F7F7F7F7F7F7FULL;

// The 8 bytes at at, the first in the lowest place, so that a mark's
// place tells its byte wherever the processor keeps the first byte.
inline uint64_t load_word(const char* at) {
  uint64_t word = 0;
  std::memcpy(&word, at, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  return word;
}

// Sets the top bit of exactly those bytes of word that equal byte. Unlike the
// usual has-zero trick this has no false positives, so the marks can be
// counted.
inline uint64_t mark_bytes(uint64_t word, unsigned char byte) {
  const uint64_t t = word ^ (BYTE_ONES * byte);
  return ~(((t & BYTE_LOW_SEVEN) + BYTE_LOW_SEVEN) | t | BYTE_LOW_SEVEN);
}

// The marks mark_bytes set.
inline int32_t count_marks(uint64_t marks) {
  return static_cast<int32_t>(((marks >> 7) * BYTE_ONES) >> 56);
}

// The first LF or CR in [p, end), or end.
inline const char* find_line_break(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  for (; end - p >= 16; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int marks = _mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr)));
    if (marks != 0) return p + __builtin_ctz(static_cast<unsigned>(marks));
  }
#endif
  while (p < end && *p != '\n' && *p != '\r') ++p;
  return p;
}

// Finds the n-th (n >= 1) occurrence of byte in [p, end), sixteen or eight
// bytes at a time: a row's values are most of its line, and this is the scan
// over them. Returns end when there are fewer; *seen counts the occurrences
// passed.
inline const char* find_nth(const char* p, const char* end, char byte,
                            int32_t n, int32_t* seen) {
  const auto target = static_cast<unsigned char>(byte);
  int32_t count = 0;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(byte);
  while (end - p >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    auto marks =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, wanted)));
    const int32_t here = bits_set16(marks);
    if (count + here >= n) {
      for (int32_t skip = n - count - 1; skip > 0; --skip) marks &= marks - 1;
      *seen = n;
      return p + __builtin_ctz(marks);
    }
    count += here;
    p += 16;
  }
#endif
  while (end - p >= 8) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    const int32_t here = count_marks(mark_bytes(word, target));
    if (count + here >= n) break;
    count += here;
    p += 8;
  }
  for (; p < end; ++p) {
    if (*p == byte && ++count == n) {
      *seen = count;
      return p;
    }
  }
  *seen = count;
  return end;
}

// The commas of [p, end), handed out one after another: a row's fields are
// found this way ahead of reading them, so that reading a field need not
// wait for the end of the one before it. 64 bytes at a time where the
// processor has SSE2, so that a row's commas are found with few turns to
// a next block, else eight; the last block read reaches up to
// COMMA_BLOCK - 1 bytes past end, which must be there to read.
struct CommaCursor {
  const char* block;  // the bytes marks stands for, from here
  const char* end;
  uint64_t marks;  // of the commas not yet handed out
};

// A block's bytes, and the shift from a mark's bit to its byte.
#if defined(__SSE2__)
constexpr int COMMA_BLOCK = 64;
constexpr int COMMA_MARK_SHIFT = 0;
#else
constexpr int COMMA_BLOCK = 8;
constexpr int COMMA_MARK_SHIFT = 3;
#endif

// The commas in the block at p, those before end.
inline uint64_t comma_marks(const char* p, const char* end) {
  const std::ptrdiff_t left = end - p;
#if defined(__SSE2__)
  const __m128i comma = _mm_set1_epi8(',');
  uint64_t marks = 0;
  for (std::ptrdiff_t part = 0; part < 64; part += 16) {
    const __m128i bytes =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + part));
    marks |= static_cast<uint64_t>(static_cast<unsigned>(
                 _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, comma))))
             << part;
  }
  if (left < COMMA_BLOCK) marks &= (uint64_t{1} << left) - 1;
#else
  uint64_t marks = mark_bytes(load_word(p), ',');
  if (left < COMMA_BLOCK) marks &= (uint64_t{1} << (8 * left)) - 1;
#endif
  return marks;
}

inline void start_commas(CommaCursor* cursor, const char* p, const char* end) {
  cursor->block = p;
  cursor->end = end;
  cursor->marks = p < end ? comma_marks(p, end) : 0;
}

// The next comma, or end when none is left.
inline const char* next_comma(CommaCursor* cursor) {
  while (cursor->marks == 0) {
    cursor->block += COMMA_BLOCK;
    if (cursor->block >= cursor->end) return cursor->end;
    cursor->marks = comma_marks(cursor->block, cursor->end);
  }
  const char* comma =
      cursor->block + (__builtin_ctzll(cursor->marks) >> COMMA_MARK_SHIFT);
  cursor->marks &= cursor->marks - 1;
  return comma;
}

// The first CR or LF in [p, stop), or stop, and the commas before it.
// Sixteen bytes at a time, where a library search for the line's end and a
// count of its commas would each go over it; begin, where the line starts,
// bounds the last load.
inline const char* first_break(const char* begin, const char* p,
                               const char* stop, int64_t* commas) {
  int64_t count = 0;
#if defined(__SSE2__)
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  // The commas of a whole block are summed across its lanes, eight bytes
  // at a time; only the block that holds the break is counted bit by bit.
  const __m128i one = _mm_set1_epi8(1);
  // Looks at the bytes the set bits of keep stand for, among the sixteen
  // at at: true when a break is among them.
  const auto look = [&](const char* at, unsigned keep, const char** found) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i commas_here = _mm_cmpeq_epi8(bytes, comma);
    const unsigned breaks =
        keep & static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
                   _mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf))));
    if (breaks == 0 && keep == 0xFFFFu) {
      const __m128i sums =
          _mm_sad_epu8(_mm_and_si128(commas_here, one), _mm_setzero_si128());
      count += _mm_extract_epi16(sums, 0) + _mm_extract_epi16(sums, 4);
      return false;
    }
    unsigned counted =
        keep & static_cast<unsigned>(_mm_movemask_epi8(commas_here));
    if (breaks != 0) {
      counted &= (breaks & (0u - breaks)) - 1;  // those before it
      *found = at + __builtin_ctz(breaks);
    }
    count += bits_set16(counted);
    return breaks != 0;
  };
  const char* found = stop;
  for (; stop - p >= 16; p += 16) {
    if (look(p, 0xFFFFu, &found)) {
      *commas = count;
      return found;
    }
  }
  if (p < stop && stop - begin >= 16) {
    // The last sixteen bytes, those before p masked off.
    look(stop - 16, 0xFFFFu << (16 - (stop - p)) & 0xFFFFu, &found);
    *commas = count;
    return found;
  }
#else
  (void)begin;
#endif
  for (; p < stop && *p != '\r' && *p != '\n'; ++p) {
    count += *p == ',' ? 1 : 0;
  }
  *commas = count;
  return p;
}

#endif
