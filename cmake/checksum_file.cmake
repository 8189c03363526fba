# cmake -DIN=file -DOUT=file.sum -P checksum_file.cmake: writes the SHA-256 of IN to
# OUT, through a temporary beside it so that a reader never sees half a file.
file(SHA256 "${IN}" sum)
file(WRITE "${OUT}.tmp" "${sum}\n")
file(RENAME "${OUT}.tmp" "${OUT}")
