//! The engine.

pub fn run() {}
