#!/usr/bin/env bash
# The app's main job: start the demo course server, run the app against it.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "demo: not wired yet" >&2
