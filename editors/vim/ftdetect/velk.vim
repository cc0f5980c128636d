au BufRead,BufNewFile *.vk setfiletype velk
