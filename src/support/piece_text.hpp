#pragma once

// Text held as a list of pieces: owned runs, and views into buffers that
// many pieces share. A report that shows one long source line for every
// finding on it holds that line once, however many findings there are.

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::support {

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
    void append(PieceText&& other);

    std::size_t size() const;
    // How many pieces `for_each_piece` visits, empty ones too.
    std::size_t piece_count() const;
    bool empty() const { return size() == 0; }
    std::string str() const;
    explicit operator std::string() const { return str(); }

    template <class Visit>
    void for_each_piece(Visit&& visit) const {
        for (const std::vector<Piece>& chunk : chunks_)
            for (const Piece& piece : chunk) visit(piece.view());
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
        std::string_view view() const { return buffer ? shared : std::string_view(owned); }
    };
    void push(Piece piece);

    // Appended texts keep their own piece lists: joining the many texts of
    // a long report moves lists, not every piece of them.
    std::vector<std::vector<Piece>> chunks_;
};

}  // namespace quorv::support
