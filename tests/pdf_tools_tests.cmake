# Tests of the PDF tools: the download of results, and the screen with its jobs.
tarnel_add_test(result_download_test pdf_tools/result_download_test.cpp)
tarnel_add_test(pdf_tools_test pdf_tools/pdf_tools_test.cpp)
