pub fn run() {
    let total = 1;
    let _ = total;
}
