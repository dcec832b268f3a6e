# Writes a GB2312 copy of the UTF-8 source SRC to OUT, headed by a #line
# directive so that diagnostics and stack traces name the original file.
# Characters GB2312 lacks can stand only in comments (the g++ build turns
# every literal into GB2312 and would fail on them), so iconv drops them.
execute_process(COMMAND iconv -c -f UTF-8 -t GB2312 ${SRC}
                OUTPUT_VARIABLE body RESULT_VARIABLE status ERROR_QUIET)
file(SIZE ${SRC} source_size)
if(NOT status EQUAL 0 AND NOT status EQUAL 1)
  message(FATAL_ERROR "iconv failed on ${SRC}")
endif()
if(body STREQUAL "" AND source_size GREATER 0)
  message(FATAL_ERROR "iconv gave nothing for ${SRC}")
endif()
file(WRITE ${OUT} "#line 1 \"${SRC}\"\n${body}")
