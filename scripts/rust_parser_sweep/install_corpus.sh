#!/usr/bin/env bash
# Installs the crate sources of the Rust parser corpus: the Debian packages
# of corpus_packages.txt and their dependencies, which put every crate under
# /usr/share/cargo/registry/<crate>-<version>/.
set -euo pipefail
list="$(dirname "$0")/corpus_packages.txt"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
xargs -a "$list" apt-get install -y -qq --no-install-recommends > /dev/null
echo "install_corpus: $(ls /usr/share/cargo/registry | wc -l) crate folders in /usr/share/cargo/registry"
