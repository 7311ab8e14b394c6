def also_broken(:
