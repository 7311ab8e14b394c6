fn integration() {}
