#!/usr/bin/env bash
# Installs every Debian package that building, testing, benchmarking and fuzzing need.
set -euo pipefail
packages=(
  build-essential cmake ninja-build g++ clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libjpeg-dev nettle-dev libeigen3-dev liblapack-dev
  python3
  zip unzip libzip-dev
  libbullet-dev liblua5.4-dev
  libboost-dev   # test and benchmark peers only: dynamic_bitset, Gauss-Kronrod quadrature
  libboost-graph-dev   # benchmark peer only: shortest paths beside the navigation routing
  libmsgpack-dev   # benchmark peer only: packing beside the match's snapshot block
  libmuparser-dev   # benchmark peer only: expressions beside the material registers
  libprotobuf-dev protobuf-compiler   # benchmark peer only: serialising beside the tourney state
  libstb-dev   # benchmark peer only: stb_image and stb_image_resize beside the image loaders
  libembree-dev   # benchmark peer only: ray queries beside the render world's surface trace
  libassimp-dev   # benchmark peer only: ASE and MD5 mesh reading beside the model loaders
  libavcodec-dev   # benchmark peer only: RoQ video decoding beside the cinematic decoder
  libcurl4-openssl-dev curl wget
  libvorbis-dev   # Ogg Vorbis samples: vorbisfile to decode, vorbisenc for the default data
  ffmpeg python3-pil   # test only: the reference RoQ decoder, and the generator's JPEG key frame
  libsdl2-dev libgl1-mesa-dri libegl1 libgl-dev   # the client's window: SDL2 with Mesa's GL
  libopenal-dev   # the client's OpenAL output (OpenAL Soft, loaded at run time; tests use its loopback device)
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
