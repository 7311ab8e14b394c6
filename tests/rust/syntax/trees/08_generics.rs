fn g<F>(f: F) -> Box<dyn Fn(&str) -> u8 + Send> where F: for<'a> Fn(&'a u8) { let _ = f; todo!() }
