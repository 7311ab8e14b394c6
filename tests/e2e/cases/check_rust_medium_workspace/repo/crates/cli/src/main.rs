fn main() {
    println!("{}", ledger::orders::main::checkout::place(1));
}
