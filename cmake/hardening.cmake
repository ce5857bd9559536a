# Hardening flags of Debian's build policy: stack protector, format checks, fortified C library
# calls (they need an optimising build), read-only relocations bound at load time, and PIE.
include(CheckPIESupported)
check_pie_supported()
add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security
  "$<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>")
add_link_options(-Wl,-z,relro -Wl,-z,now)
