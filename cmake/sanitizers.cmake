# RAMIFEX_SANITIZE=address adds AddressSanitizer and UBSan; =thread adds ThreadSanitizer.
if(RAMIFEX_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  # Linked at a fixed address: a position-independent program carries millions of relocations
  # for the checks' static data, and applying them cost about a second at every start.
  add_link_options(-fsanitize=address,undefined -no-pie)
elseif(RAMIFEX_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT RAMIFEX_SANITIZE STREQUAL "")
  message(FATAL_ERROR "RAMIFEX_SANITIZE must be empty, address or thread")
endif()
