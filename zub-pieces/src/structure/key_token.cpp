#include <zub_pieces/structure/items.hpp>

#include <cstring>

namespace zub_pieces::structure {

namespace {

constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

// SipHash-1-3 with the all-zero key: one compression round per block, three
// finalisation rounds. Tokens must be the same in every run and on every thread.
class SipHasher13 {
public:
    void write(const unsigned char* bytes, std::size_t n)
    {
        std::size_t i = 0;
        for (; i < n && m_tail_len != 0; ++i)
            push(bytes[i]);
        // Whole words straight from the input, least significant byte first.
        for (; i + 8 <= n; i += 8) {
            std::uint64_t word = 0;
            for (int b = 7; b >= 0; --b)
                word = word << 8 | bytes[i + static_cast<std::size_t>(b)];
            compress(word);
            m_length += 8;
        }
        for (; i < n; ++i)
            push(bytes[i]);
    }
    void write_u64(std::uint64_t v)
    {
        unsigned char le[8];
        for (int i = 0; i < 8; ++i)
            le[i] = static_cast<unsigned char>(v >> (8 * i));
        write(le, 8);
    }
    std::uint64_t finish()
    {
        std::uint64_t b = (m_length & 0xff) << 56 | m_tail;
        compress(b);
        m_v2 ^= 0xff;
        for (int i = 0; i < 3; ++i)
            round();
        return m_v0 ^ m_v1 ^ m_v2 ^ m_v3;
    }

private:
    void push(unsigned char byte)
    {
        m_tail |= std::uint64_t { byte } << (8 * m_tail_len);
        ++m_length;
        if (++m_tail_len == 8) {
            compress(m_tail);
            m_tail = 0;
            m_tail_len = 0;
        }
    }
    void round()
    {
        m_v0 += m_v1;
        m_v1 = rotl(m_v1, 13);
        m_v1 ^= m_v0;
        m_v0 = rotl(m_v0, 32);
        m_v2 += m_v3;
        m_v3 = rotl(m_v3, 16);
        m_v3 ^= m_v2;
        m_v0 += m_v3;
        m_v3 = rotl(m_v3, 21);
        m_v3 ^= m_v0;
        m_v2 += m_v1;
        m_v1 = rotl(m_v1, 17);
        m_v1 ^= m_v2;
        m_v2 = rotl(m_v2, 32);
    }
    void compress(std::uint64_t m)
    {
        m_v3 ^= m;
        round();
        m_v0 ^= m;
    }

    std::uint64_t m_v0 = 0x736f6d6570736575ULL;
    std::uint64_t m_v1 = 0x646f72616e646f6dULL;
    std::uint64_t m_v2 = 0x6c7967656e657261ULL;
    std::uint64_t m_v3 = 0x7465646279746573ULL;
    std::uint64_t m_tail = 0;
    std::size_t m_tail_len = 0;
    std::uint64_t m_length = 0;
};

void write_text(SipHasher13& h, std::string_view text)
{
    h.write(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    const unsigned char end = 0xff;
    h.write(&end, 1);
}

} // namespace

std::uint64_t key_token(std::string_view key)
{
    SipHasher13 h;
    write_text(h, key);
    return h.finish();
}

std::uint64_t key_token(std::uint64_t key)
{
    SipHasher13 h;
    h.write_u64(key);
    return h.finish();
}

std::uint64_t key_token(const std::pair<std::uint64_t, std::string>& key)
{
    SipHasher13 h;
    h.write_u64(key.first);
    write_text(h, key.second);
    return h.finish();
}

} // namespace zub_pieces::structure
