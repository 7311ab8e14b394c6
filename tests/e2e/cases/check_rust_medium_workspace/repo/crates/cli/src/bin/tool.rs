fn main() {
    let value = std::env::args().count();
    if value > 1 {
        std::process::exit(1);
    }
}
