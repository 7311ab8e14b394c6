use crate::Item;

pub struct Quote;

impl Quote {
    pub fn total(lines: &[Item], vat: f64) -> f64 {
        let mut base = 0.0;
        for line in lines {
            if line.quantity == 0 {
                continue;
            }
            let mut cost = line.price * line.quantity as f64;
            if line.discount > 0.0 {
                cost -= cost * line.discount;
            }
            base += cost;
        }
        let levy = base * vat;
        let sum = (base + levy).round();
        log_total(sum, lines.len());
        sum
    }
}

fn log_total(_total: f64, _count: usize) {}
