fn example() {}
