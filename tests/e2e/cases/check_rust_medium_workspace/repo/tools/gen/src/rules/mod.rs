pub mod rsr310;
