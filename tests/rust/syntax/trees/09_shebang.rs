#!/usr/bin/env rust
fn main() { /* block */ x = a..b; y = ..; z = &raw; }
