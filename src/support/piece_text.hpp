#pragma once

// Text held as a list of pieces: owned runs, and views into buffers that
// many pieces share. A report that shows one long source line for every
// finding on it holds that line once, however many findings there are.

#include <cstddef>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::support {

// A piece kept in another form (compressed, say) until it is read. A writer
// that unpacks it itself, a piece at a time into a buffer it reuses, never
// holds the whole text; any other reader gets its bytes unpacked once and
// kept with it.
class PackedPiece {
public:
    explicit PackedPiece(std::size_t size) : size_(size) {}
    virtual ~PackedPiece() = default;
    PackedPiece(const PackedPiece&) = delete;
    PackedPiece& operator=(const PackedPiece&) = delete;

    std::size_t size() const { return size_; }
    // Writes the piece's size() bytes to `out`; false when they cannot be had.
    virtual bool unpack(char* out) const = 0;
    // The bytes, unpacked on the first call; a piece that cannot be unpacked
    // is a std::runtime_error.
    std::string_view plain() const;

private:
    std::size_t size_;
    mutable std::once_flag unpacking_;
    mutable std::string plain_;
};

class PieceText {
public:
    PieceText() = default;
    PieceText(std::string text);
    PieceText(const char* text) : PieceText(std::string(text)) {}

    PieceText& operator+=(std::string_view text);
    PieceText& operator+=(char c);
    // The last owned run, to format into directly.
    std::string& tail();
    // `part` lies in `*buffer`, which stays alive while this text does.
    void append_shared(std::shared_ptr<const void> buffer, std::string_view part);
    // A piece several texts, or several places of one, may share.
    void append_packed(std::shared_ptr<const PackedPiece> piece);
    void append(PieceText&& other);

    std::size_t size() const;
    // How many pieces `for_each_piece` visits, empty ones too.
    std::size_t piece_count() const;
    bool empty() const { return size() == 0; }
    std::string str() const;
    explicit operator std::string() const { return str(); }

    // The views stay valid as long as the text.
    template <class Visit>
    void for_each_piece(Visit&& visit) const {
        for (const std::vector<Piece>& chunk : chunks_)
            for (const Piece& piece : chunk) visit(piece.view());
    }
    // Every piece but a packed one as its text, a packed one as itself.
    template <class VisitText, class VisitPacked>
    void for_each_part(VisitText&& visit_text, VisitPacked&& visit_packed) const {
        for (const std::vector<Piece>& chunk : chunks_)
            for (const Piece& piece : chunk) {
                if (piece.packed)
                    visit_packed(*piece.packed);
                else
                    visit_text(piece.view());
            }
    }

    friend bool operator==(const PieceText& text, std::string_view other);
    friend bool operator==(const PieceText& text, const std::string& other) { return text == std::string_view(other); }
    friend bool operator==(const PieceText& text, const char* other) { return text == std::string_view(other); }
    friend bool operator==(const PieceText& text, const PieceText& other) { return text == other.str(); }
    friend std::ostream& operator<<(std::ostream& out, const PieceText& text);

private:
    struct Piece {
        std::string owned;
        std::shared_ptr<const void> buffer;
        std::string_view shared;
        std::shared_ptr<const PackedPiece> packed;
        bool is_owned() const { return !buffer && !packed; }
        std::string_view view() const { return packed ? packed->plain() : buffer ? shared : std::string_view(owned); }
    };
    void push(Piece piece);

    // Appended texts keep their own piece lists: joining the many texts of
    // a long report moves lists, not every piece of them.
    std::vector<std::vector<Piece>> chunks_;
};

}  // namespace quorv::support
